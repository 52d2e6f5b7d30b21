// Log lines captured for the lifetime of the object, from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/logging.h"

namespace pet::testing {

class CapturedLog {
  public:
    // Captures from `threshold` up (Debug: everything) while it lives.
    explicit CapturedLog(pet::log::Level threshold = pet::log::Level::Debug) {
        previous_ = pet::log::set_sink([this](pet::log::Level level, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(line)});
        });
        previous_threshold_ = pet::log::threshold();
        pet::log::set_threshold(threshold);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    ~CapturedLog() {
        pet::log::set_sink(previous_);
        pet::log::set_threshold(previous_threshold_);
    }

    struct Line {
        pet::log::Level level;
        std::string text;
    };
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Lines that contain `fragment`, at `level` when given.
    std::vector<std::string> matching(std::string_view fragment,
                                      std::optional<pet::log::Level> level = {}) const {
        std::vector<std::string> out;
        for (const auto& line : lines()) {
            if (line.text.find(fragment) != std::string::npos && (!level || line.level == *level)) {
                out.push_back(line.text);
            }
        }
        return out;
    }
    // The texts of every line, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& line : lines()) {
            out.push_back(line.text);
        }
        return out;
    }
    int count_containing(std::string_view fragment) const {
        return static_cast<int>(matching(fragment).size());
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    pet::log::Sink previous_;
    pet::log::Level previous_threshold_;
};

}  // namespace pet::testing
