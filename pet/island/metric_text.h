// The texts of the built-in metric readings, shared by the island, which
// measures its boxes with the declared worst cases, and by the samplers
// that feed it.
#pragma once

#include <optional>
#include <string>

namespace pet::island {

// The widest texts the boxes are measured with.
inline constexpr const char* DEVICE_MAX_TEXT = "888%";
inline constexpr const char* GPU_MAX_TEXT = "100%";
inline constexpr double NETWORK_BOX_BPS = 1072693248.0;  // 1023 MiB/s
inline constexpr double NETWORK_BOX_LATENCY_MS = 999.0;

// "0B", "812K", "1.2M", "1023M", "1.5G"; at most five characters. A
// negative or non-finite rate counts as 0.
std::string format_rate(double bytes_per_second);
// "23ms", or "--" when lost or not measured.
std::string format_latency(std::optional<double> latency_ms, bool lost);
// "↓" rate, " ↑" rate, " " latency, each right-aligned in five columns.
std::string format_network_slot(double down_bps, double up_bps, std::optional<double> latency_ms,
                                bool lost);
// "38%", halves to even; "--" without a finite value.
std::string format_percent(std::optional<double> percent);

}  // namespace pet::island
