// Timing helpers of the effects that run on a clock instead of tick steps
// (edge peek, golden spin): the injectable clock and eased tween values.
#pragma once

#include <QEasingCurve>

#include <chrono>
#include <functional>

namespace pet::motion {

// Seconds; any origin, never going back.
using MotionClock = std::function<double()>;

inline double monotonic_seconds() {
    using Steady = std::chrono::steady_clock;
    return std::chrono::duration<double>(Steady::now().time_since_epoch()).count();
}

// The given clock, or the monotonic one when none is given.
inline MotionClock clock_or_monotonic(MotionClock clock) {
    return clock ? std::move(clock) : MotionClock(monotonic_seconds);
}

// from → to at eased progress p; exactly `to` once p reaches 1, so a pose or
// an angle that has arrived carries no rounding of the interpolation.
inline double tween_value(double from, double to, double p) {
    return p >= 1.0 ? to : from + (to - from) * p;
}

// elapsed / duration clamped to 0..1 through the easing curve; 1 for a
// duration of 0 or less.
double eased_progress(double elapsed_ms, double duration_ms,
                      QEasingCurve::Type curve = QEasingCurve::OutCubic);

}  // namespace pet::motion
