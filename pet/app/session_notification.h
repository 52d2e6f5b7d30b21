// A notice through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), where one runs.
#pragma once

#include <QString>

namespace pet::app {

// False when no session bus or no notification service is there; the
// caller then shows the notice on a surface of its own. Never waits for
// the service's answer.
bool notify_through_session_bus(const QString& title, const QString& text);

}  // namespace pet::app
