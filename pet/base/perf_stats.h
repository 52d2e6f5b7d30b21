// Performance counters (opt-in with PET_PERF_STATS): named counts and
// accumulated timings recorded by the media and legacy-window code, written
// out when the process exits normally, to PET_PERF_STATS_FILE or the log.
//
// Every recording site tests ENABLED first and does nothing else while it
// is false: no allocation, no clock read, no call.
//
//   if (pet::perfstats::ENABLED) {
//       const double start = pet::perfstats::clock();
//       ...;
//       pet::perfstats::time("webm.decode", pet::perfstats::clock() - start);
//   }
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pet::perfstats {

inline constexpr const char* ENV_PERF_STATS = "PET_PERF_STATS";
inline constexpr const char* ENV_PERF_STATS_FILE = "PET_PERF_STATS_FILE";

extern std::atomic<bool> ENABLED;

struct Metric {
    std::int64_t count = 0;
    double total = 0.0;  // seconds for timings
};

// Metrics in order of first use.
using Snapshot = std::vector<std::pair<std::string, Metric>>;

// Seconds from a high-resolution monotonic counter.
double clock();

void note(std::string_view name, std::int64_t amount = 1);
void time(std::string_view name, double seconds);

// Sets the flag and registers the exit dump once.
void enable();

// Where dump() writes; nothing means the log.
void set_output_path(std::optional<std::filesystem::path> path);

Snapshot snapshot();

// Writes the snapshot out (file, or the log when there is no file or it
// cannot be written) and returns it.
Snapshot dump();

// The log form of a snapshot: one line per metric, in name order.
std::vector<std::string> log_lines(const Snapshot& snapshot);

// At process start: PET_PERF_STATS non-empty enables, with the output path
// from PET_PERF_STATS_FILE. Returns whether it enabled.
bool init_from_environment();

// Tests only: off, no metrics, no output path (a registered exit dump stays
// registered and finds the flag off).
void reset_for_tests();

}  // namespace pet::perfstats
