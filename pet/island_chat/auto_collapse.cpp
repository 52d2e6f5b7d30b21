#include "pet/island_chat/auto_collapse.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "pet/base/monotonic_clock.h"

namespace pet::island_chat {

AutoCollapse::AutoCollapse(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = pet::monotonic_seconds;
    }
}

long long AutoCollapse::now_ms() const {
    return std::llround(clock_() * 1000.0);
}

void AutoCollapse::start(int ms) {
    deadline_ms_ = now_ms() + ms;
}

void AutoCollapse::stop() {
    deadline_ms_.reset();
}

void AutoCollapse::shown(bool activate) {
    if (activate) {
        stop();
    } else {
        start(PREVIEW_COLLAPSE_MS);
    }
}

void AutoCollapse::feedback_shown(int duration_ms) {
    shown(false);
    // A duration below 1 ms is no duration of its own: the preview's stays.
    if (duration_ms > 0) {
        start(duration_ms);
    }
}

std::optional<long long> AutoCollapse::remaining_ms() const {
    if (!deadline_ms_) {
        return std::nullopt;
    }
    return std::max(0LL, *deadline_ms_ - now_ms());
}

bool AutoCollapse::fire(bool bubble_active) {
    if (!deadline_ms_ || now_ms() < *deadline_ms_) {
        return false;
    }
    deadline_ms_.reset();
    return !bubble_active;
}

}  // namespace pet::island_chat
