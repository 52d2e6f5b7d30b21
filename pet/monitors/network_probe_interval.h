// The sampling interval of the network monitor. The configuration store
// and the island settings page clean `network_probe_interval_seconds`
// with the same rule as the monitor itself.
#pragma once

#include "pet/base/json_dialect.h"

namespace pet::monitors {

inline constexpr double MIN_INTERVAL_SECONDS = 0.5;
inline constexpr double MAX_INTERVAL_SECONDS = 60.0;
// The interval for missing or invalid values.
inline constexpr double DEFAULT_INTERVAL_SECONDS = 1.0;
// Bytes on the wire per latency probe.
inline constexpr int PROBE_BYTES_PER_ROUND = 160;

// The value as a number clamped into MIN..MAX (an infinity goes to the
// nearer bound); a value that is not a number, NaN, or too large for a
// double gives DEFAULT_INTERVAL_SECONDS.
double clamp_interval(const pet::json::Json& value);

}  // namespace pet::monitors
