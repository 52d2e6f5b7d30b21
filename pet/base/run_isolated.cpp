#include "pet/base/run_isolated.h"

#include <exception>

namespace pet {

bool run_isolated(const std::function<void()>& step,
                  const std::function<void(const std::string& what)>& report) {
    std::string what;
    try {
        if (step) {
            step();
        }
        return true;
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    try {
        if (report) {
            report(what);
        }
    } catch (...) {
    }
    return false;
}

bool run_isolated(std::string_view failure, const std::function<void()>& step, log::Level level) {
    return run_isolated(step, [failure, level](const std::string& what) {
        log::write(level, what.empty() ? std::string(failure) : std::string(failure) + ": " + what);
    });
}

}  // namespace pet
