// A clock that moves only when the test says so. Pass `fn()` wherever the
// code under test takes an injectable clock returning seconds.
#pragma once

#include <functional>
#include <memory>

namespace pet::testing {

class FakeClock {
  public:
    explicit FakeClock(double start_seconds = 1000.0)
        : now_(std::make_shared<double>(start_seconds)) {}

    double now() const { return *now_; }
    void set(double seconds) { *now_ = seconds; }
    void advance(double seconds) { *now_ += seconds; }

    // A callable that stays valid after the FakeClock is moved or copied.
    std::function<double()> fn() const {
        auto now = now_;
        return [now] { return *now; };
    }

  private:
    std::shared_ptr<double> now_;
};

}  // namespace pet::testing
