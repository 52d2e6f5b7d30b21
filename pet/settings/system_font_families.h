// The system's font family names, enumerated once per process: the
// enumeration is slow on some platforms and the settings window is built
// anew on every opening. GUI thread.
#pragma once

#include <QtCore/QStringList>

namespace pet::settings {

const QStringList& system_font_families();

}  // namespace pet::settings
