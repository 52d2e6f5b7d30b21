// Small helpers shared by the feature-activation, topology, command-queue
// and diagnostics tests: captured log lines and a scoped environment
// variable.
#pragma once

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pet/logging.h"

namespace pet::testing {

class CapturedLog {
  public:
    CapturedLog() {
        previous_ = pet::log::set_sink([this](pet::log::Level level, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(line)});
        });
        previous_threshold_ = pet::log::threshold();
        pet::log::set_threshold(pet::log::Level::Debug);
    }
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

// Sets (or with nullopt unsets) one environment variable for a scope.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace pet::testing
