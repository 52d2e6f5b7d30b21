#include "pet/bubble/bubble_gates.h"

#include <array>
#include <exception>
#include <string_view>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"

namespace pet::bubble {

namespace {

constexpr std::array<std::string_view, 13> SURVIVING_ALERT_TYPES = {"turn/end",
                                                                    "session/end",
                                                                    "execution/failed",
                                                                    "approval/resolved",
                                                                    "question/resolved",
                                                                    "agent/request-error",
                                                                    "interaction/resolved",
                                                                    "balance",
                                                                    "approval",
                                                                    "question",
                                                                    "lifecycle",
                                                                    "interaction",
                                                                    "task_complete"};

}  // namespace

bool bubble_blocked(PetHost& host) {
    if (host.has_own_bubble_gate()) {
        return host.own_bubble_blocked();
    }
    return host.alert_state().bubble_suppressed;
}

bool sprite_in_flight(PetHost& host) {
    return host.sprite_in_flight();
}

bool quiet_blocked(PetHost& host) {
    QuietStatePort* quiet = host.quiet_state();
    if (quiet == nullptr) {
        return false;
    }
    const bool also_on_fullscreen = config::bool_or_default(
        host.config_value("quiet_also_on_fullscreen", json::Json(true)), true);
    return quiet->suppression_active(also_on_fullscreen);
}

void defer_quiet(PetHost& host, const QString& text) {
    if (QuietStatePort* quiet = host.quiet_state()) {
        quiet->remember(text);
    }
}

bool alert_survives_suppression(const QString& alert_type, bool sticky, bool has_buttons,
                                int priority) {
    const std::string type = alert_type.trimmed().toLower().toStdString();
    for (std::string_view survivor : SURVIVING_ALERT_TYPES) {
        if (type == survivor) {
            return true;
        }
    }
    return (sticky || has_buttons) && priority <= 1;
}

bool redirect_hidden_bubble(PetHost& host, const QString& text, const QString& subtitle,
                            int duration_ms) {
    if (!host.has_hidden_bubble_redirect()) {
        return false;
    }
    try {
        return host.hidden_bubble_redirect(text, subtitle, duration_ms);
    } catch (const std::exception& error) {
        log::warning(std::string("隐藏期气泡改道到灵动岛失败: ") + error.what());
        return false;
    }
}

}  // namespace pet::bubble
