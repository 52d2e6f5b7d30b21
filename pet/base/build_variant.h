// Identity of this build. The variant names the data directory, so builds
// of different variants keep separate settings, sessions and autostart
// entries.
#pragma once

#include <string_view>

namespace pet {

inline constexpr std::string_view APP_VERSION = "4.4.0";
// Empty in a build that carries no variant name.
inline constexpr std::string_view VARIANT = "webm-chat";

}  // namespace pet
