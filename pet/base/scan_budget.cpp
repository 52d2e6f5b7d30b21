#include "pet/base/scan_budget.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "pet/base/monotonic_clock.h"

namespace pet {

ScanBudget::ScanBudget(std::int64_t file_limit, double seconds, std::function<double()> clock)
    : file_limit_(std::max<std::int64_t>(0, file_limit)),
      clock_(clock ? std::move(clock) : pet::monotonic_seconds),
      deadline_(clock_() + (std::isnan(seconds) ? 0.0 : std::max(0.0, seconds))) {}

bool ScanBudget::spent() {
    // The clock is read at every step, so a slow disk cannot stretch the
    // scan between two checks.
    if (truncated_ || scanned_ >= file_limit_ || clock_() > deadline_) {
        truncated_ = true;
    }
    return truncated_;
}

bool ScanBudget::account_dir() {
    return !spent();
}

bool ScanBudget::account() {
    if (spent()) {
        return false;
    }
    ++scanned_;
    return true;
}

}  // namespace pet
