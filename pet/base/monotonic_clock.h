// The one monotonic clock in seconds that samplers, timers and views of
// different subsystems share, so that a time stamped by one can be aged by
// another.
#pragma once

namespace pet {

// Seconds of the steady clock; only differences mean anything.
double monotonic_seconds();

}  // namespace pet
