// The program's window icon, shared by every window of the process (the
// recovery window, dialogs, the settings window).
#pragma once

#include <QIcon>

#include <filesystem>
#include <vector>

namespace pet::app {

inline constexpr char APPLICATION_ICON_FILE[] = "icon.ico";

// Where the icon may lie, in the order tried; touches no file.
std::vector<std::filesystem::path> application_icon_candidates();

// The first candidate that loads, kept for this application object; an
// empty icon before the application exists (a pixmap made then would end
// the process) or when none loads, and then nothing is kept.
QIcon load_application_icon();

}  // namespace pet::app
