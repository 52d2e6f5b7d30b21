// The Qt application object of a child body: children run before the test
// main builds one, and Qt keeps the argument count and vector it was given,
// so they live beside it.
#pragma once

#include <string>

namespace pet::testing {

template <typename App>
class ChildApplication {
  public:
    // `name` becomes the child's argv[0] and so its application name.
    explicit ChildApplication(std::string name = "child")
        : name_(std::move(name)), argv_{name_.data(), nullptr}, app_(argc_, argv_) {}
    ChildApplication(const ChildApplication&) = delete;
    ChildApplication& operator=(const ChildApplication&) = delete;

    App& operator*() { return app_; }
    App* operator->() { return &app_; }

  private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2];
    App app_;
};

}  // namespace pet::testing
