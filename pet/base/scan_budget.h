// The budget of one scan of dropped files: at most so many files and so
// many seconds of a monotonic clock. The feeding's measurement and the
// file interpretation's collection both spend one per drop, so a drop of a
// huge folder or a slow share blocks neither for long.
#pragma once

#include <cstdint>
#include <functional>

namespace pet {

inline constexpr std::int64_t SCAN_FILE_LIMIT = 20000;
inline constexpr double SCAN_TIME_BUDGET_S = 2.0;

class ScanBudget {
  public:
    // Negative limits count as 0; without a clock the steady clock, in
    // seconds. The deadline starts now.
    explicit ScanBudget(std::int64_t file_limit = SCAN_FILE_LIMIT,
                        double seconds = SCAN_TIME_BUDGET_S, std::function<double()> clock = {});

    // Asked on entering a folder: false once the files are spent or the
    // deadline has passed; counts nothing.
    bool account_dir();
    // Asked before each file: false once the files are spent or the
    // deadline has passed; else counts the file.
    bool account();

    std::int64_t scanned() const { return scanned_; }
    bool truncated() const { return truncated_; }

  private:
    bool spent();

    std::int64_t file_limit_;
    std::function<double()> clock_;
    double deadline_;
    std::int64_t scanned_ = 0;
    bool truncated_ = false;
};

}  // namespace pet
