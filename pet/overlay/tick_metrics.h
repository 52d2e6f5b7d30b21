// Optional tick instrumentation: the intervals between full-speed ticks in
// a preallocated ring, slow ticks logged one by one, and a percentile line
// once a minute. PET_TICK_METRICS=0/false/no/off switches it off.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "pet/overlay/tick_governor.h"

namespace pet::overlay {

inline constexpr double TICK_METRICS_REPORT_S = 60.0;
inline constexpr int TICK_METRICS_WINDOW = 4096;
inline constexpr double TICK_SLOW_MS = 50.0;

// The switch's value: blanks around it and letter case do not matter; unset
// or empty means on.
bool tick_metrics_enabled_from(std::optional<std::string_view> value);
// PET_TICK_METRICS as it was at the first call; fixed for the process.
bool tick_metrics_enabled();

class TickMetrics {
  public:
    explicit TickMetrics(TickClock clock = {}, int window = TICK_METRICS_WINDOW);

    // Milliseconds since the previous tick start; nothing on the first.
    std::optional<double> note_tick_start();
    void note_interval(double ms);
    // The gap across an occluded period is not a stall.
    void skip_tick_baseline() { last_start_.reset(); }
    void note_slow_tick(double ms, TickTier tier);
    // At most once per TICK_METRICS_REPORT_S, and only with samples.
    void maybe_report(TickTier tier, int nominal_ms);

    int filled() const { return filled_; }
    int window() const { return static_cast<int>(ring_.size()); }

  private:
    TickClock clock_;
    std::vector<double> ring_;
    int write_ = 0;
    int filled_ = 0;
    std::optional<double> last_start_;
    double last_report_ = 0.0;
};

}  // namespace pet::overlay
