#include "pet/island/metric_text.h"

#include <cmath>
#include <cstdio>

namespace pet::island {

namespace {

constexpr double KIB = 1024.0;
constexpr double MIB = KIB * KIB;
constexpr double GIB = MIB * KIB;

std::string whole(double value, const char* unit) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f%s", std::nearbyint(value), unit);
    return buffer;
}

// One decimal, unless that would read 100.0: then the whole number.
std::string one_decimal(double value, const char* unit) {
    const double tenths = std::nearbyint(value * 10.0);
    if (tenths >= 1000.0) {
        return whole(value, unit);
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%s", tenths / 10.0, unit);
    return buffer;
}

std::string right_aligned(const std::string& text, int columns) {
    // Rate and latency texts are ASCII: bytes are columns.
    const int length = static_cast<int>(text.size());
    return length >= columns ? text : std::string(columns - length, ' ') + text;
}

}  // namespace

std::string format_rate(double v) {
    if (!std::isfinite(v) || v < 0) {
        v = 0;
    }
    if (v < KIB) {
        // 1023.5 rounds to 1024 and stays in bytes: the band is chosen first.
        return whole(v, "B");
    }
    if (v < MIB) {
        return whole(v / KIB, "K");
    }
    if (v < 100.0 * MIB) {
        return one_decimal(v / MIB, "M");
    }
    if (v < GIB) {
        return whole(v / MIB, "M");
    }
    if (v < 100.0 * GIB) {
        return one_decimal(v / GIB, "G");
    }
    return whole(v / GIB, "G");
}

std::string format_latency(std::optional<double> latency_ms, bool lost) {
    if (lost || !latency_ms || !std::isfinite(*latency_ms)) {
        return "--";
    }
    return whole(*latency_ms, "ms");
}

std::string format_network_slot(double down_bps, double up_bps, std::optional<double> latency_ms,
                                bool lost) {
    return "↓" + right_aligned(format_rate(down_bps), 5) + " ↑" +
           right_aligned(format_rate(up_bps), 5) + " " +
           right_aligned(format_latency(latency_ms, lost), 5);
}

std::string format_percent(std::optional<double> percent) {
    if (!percent || !std::isfinite(*percent)) {
        return "--";
    }
    return whole(*percent, "%");
}

}  // namespace pet::island
