// The `file_interpret` group's progress interval: its factory value and
// the range the store and the settings window keep it in.
#pragma once

namespace pet::config {

inline constexpr double FILE_INTERPRET_INTERVAL_DEFAULT_S = 15.0;
inline constexpr double FILE_INTERPRET_INTERVAL_MIN_S = 5.0;
inline constexpr double FILE_INTERPRET_INTERVAL_MAX_S = 120.0;

}  // namespace pet::config
