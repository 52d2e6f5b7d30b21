// What the pet shows for the outcome of a start, stop or restart the user
// asked for from the menu, and the question before a stop. Pure: the menu
// actions show them.
#pragma once

#include <optional>

#include <QtCore/QString>

#include "pet/agent_host/host_launcher.h"

namespace pet::agent_host {

inline constexpr int HOST_BUBBLE_MS = 6000;

struct HostNotice {
    enum class Kind { none, bubble, warning_box, critical_box };
    Kind kind = Kind::none;
    // Boxes only.
    QString title;
    QString text;
};

HostNotice notice_for(const LaunchResult& result);
HostNotice notice_for(const StopResult& result);
// A failure of the worker itself.
HostNotice failure_notice(const QString& text);

// The confirmation box before a stop or restart.
struct StopQuestion {
    QString title;
    QString text;
    QString informative;
    QString confirm_label;
};
StopQuestion stop_question(const std::optional<HostProcess>& found, bool restart);

}  // namespace pet::agent_host
