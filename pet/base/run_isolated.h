// Runs one step so that its failure costs only itself: whatever the step
// throws, a std::exception or anything else, is caught and reported, and
// the caller goes on with its next step. Quit and session-end sequences are
// built of such steps: one broken service must not skip the rest.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pet/base/logging.h"

namespace pet {

// True when `step` returned. Otherwise `report` gets what it threw: the
// exception's text, or the empty text for something that is not a
// std::exception. A report that throws itself is swallowed.
bool run_isolated(const std::function<void()>& step,
                  const std::function<void(const std::string& what)>& report);

// Logs a failure at `level` as "<failure>: <what>", or "<failure>" alone
// when what was thrown carries no text.
bool run_isolated(std::string_view failure, const std::function<void()>& step,
                  log::Level level = log::Level::Error);

}  // namespace pet
