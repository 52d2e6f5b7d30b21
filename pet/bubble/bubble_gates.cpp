#include "pet/bubble/bubble_gates.h"

#include <array>
#include <exception>
#include <string>
#include <string_view>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"

namespace pet::bubble {

namespace {

struct SurvivingType {
    std::string_view name;
    // The agent link re-delivers these by id while the pets are hidden, so
    // a copy held back by a suppression must not be lost either.
    bool stateful;
};

// One list: a stateful type that did not survive suppression would be
// dropped while the settings window is open and never delivered again.
constexpr std::array<SurvivingType, 14> SURVIVING_ALERT_TYPES = {{{"turn/end", false},
                                                                  {"session/end", false},
                                                                  {"execution/failed", true},
                                                                  {"approval/resolved", false},
                                                                  {"question/resolved", false},
                                                                  {"agent/request-error", false},
                                                                  {"interaction/resolved", false},
                                                                  {"balance", false},
                                                                  {"approval", true},
                                                                  {"question", true},
                                                                  {"lifecycle", false},
                                                                  {"interaction", true},
                                                                  {"task_complete", false},
                                                                  {"zuzazo", true}}};

std::string normalized_type(const QString& alert_type) {
    return alert_type.trimmed().toLower().toStdString();
}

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
    const std::string type = normalized_type(alert_type);
    for (const SurvivingType& survivor : SURVIVING_ALERT_TYPES) {
        if (type == survivor.name) {
            return true;
        }
    }
    return (sticky || has_buttons) && priority <= 1;
}

bool is_stateful_alert_type(const QString& alert_type) {
    const std::string type = normalized_type(alert_type);
    for (const SurvivingType& survivor : SURVIVING_ALERT_TYPES) {
        if (survivor.stateful && type == survivor.name) {
            return true;
        }
    }
    return false;
}

std::vector<QString> stateful_alert_types() {
    std::vector<QString> out;
    for (const SurvivingType& survivor : SURVIVING_ALERT_TYPES) {
        if (survivor.stateful) {
            out.push_back(
                QString::fromLatin1(survivor.name.data(), qsizetype(survivor.name.size())));
        }
    }
    return out;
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
