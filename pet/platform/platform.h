// pet/platform/ holds the small interfaces behind which the program reaches
// operating-system services that differ between desktops (window flags and
// input shape, session events, autostart, global hotkeys, process control,
// audio devices, media sessions, credential and performance sources).
// Each interface has a Linux backend where Linux has the real thing and an
// honest stand-in that reports "unsupported" where it has none. Callers
// never test the operating system themselves; they ask these interfaces.
#pragma once

namespace pet::platform {

// Name of the backend chosen for this build, for diagnostics.
const char* backend_name();

}  // namespace pet::platform
