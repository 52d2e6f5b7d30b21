#include "pet/app/multi_window_proxy.h"

#include <algorithm>
#include <exception>

#include "pet/base/logging.h"
#include "pet/bubble/bubble_gates.h"
#include "pet/bubble/quiet_state_port.h"

namespace pet::app {
namespace {

constexpr int MIN_PLAIN_BUBBLE_MS = 4500;

}  // namespace

MultiWindowProxy::MultiWindowProxy(Targets targets, bubble::QuietStatePort* quiet,
                                   std::function<bool()> also_on_fullscreen)
    : targets_(std::move(targets)),
      quiet_(quiet),
      also_on_fullscreen_(std::move(also_on_fullscreen)) {}

std::vector<PresentationTarget*> MultiWindowProxy::targets() const {
    std::vector<PresentationTarget*> list =
        targets_ ? targets_() : std::vector<PresentationTarget*>{};
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    return list;
}

PresentationTarget* MultiWindowProxy::first_visible(bool (PresentationTarget::*offers)()
                                                        const) const {
    for (PresentationTarget* target : targets()) {
        if (target->is_visible() && (offers == nullptr || (target->*offers)())) {
            return target;
        }
    }
    return nullptr;
}

bool MultiWindowProxy::any(bool (PresentationTarget::*flag)() const) const {
    const std::vector<PresentationTarget*> list = targets();
    return std::any_of(list.begin(), list.end(),
                       [flag](PresentationTarget* target) { return (target->*flag)(); });
}

bool MultiWindowProxy::quiet_blocked() const {
    if (quiet_ == nullptr) {
        return false;
    }
    return quiet_->suppression_active(!also_on_fullscreen_ || also_on_fullscreen_());
}

void MultiWindowProxy::defer_quiet(const QString& text) {
    if (quiet_ != nullptr) {
        quiet_->remember(text);
    }
}

void MultiWindowProxy::show_bubble(const QString& text, int duration_ms) {
    if (PresentationTarget* target = first_visible(&PresentationTarget::offers_show_bubble)) {
        target->show_bubble(text, duration_ms, false, {});
    }
}

bool MultiWindowProxy::show_alert(const bubble::AlertRequest& request) {
    // Before any visibility test, so that an ordinary alert that comes while
    // every pet is hidden still reaches the quiet-mode report.
    if (quiet_blocked() &&
        !bubble::alert_survives_suppression(request.alert_type, request.sticky,
                                            !request.buttons.empty(), request.priority)) {
        quiet_->remember(request.text);
        return true;
    }
    if (PresentationTarget* target = first_visible(&PresentationTarget::offers_show_alert)) {
        return target->show_alert(request);
    }
    if (PresentationTarget* target = first_visible(&PresentationTarget::offers_show_bubble)) {
        if (target->offers_rich_bubble()) {
            target->show_bubble(request.text, request.sticky ? 0 : request.duration_ms,
                                request.sticky, request.buttons);
        } else {
            target->show_bubble(request.text, std::max(request.duration_ms, MIN_PLAIN_BUBBLE_MS),
                                false, {});
        }
        return true;
    }
    // A request the agent link delivers again by id may wait on a hidden
    // pet's queue until the pets show again.
    if (bubble::is_stateful_alert_type(request.alert_type)) {
        for (PresentationTarget* target : targets()) {
            if (target->offers_show_alert()) {
                return target->show_alert(request);
            }
        }
    }
    return false;
}

void MultiWindowProxy::resolve_alert(const QString& alert_id) {
    if (alert_id.isEmpty()) {
        return;
    }
    for (PresentationTarget* target : targets()) {
        if (target->offers_resolve_alert()) {
            target->resolve_alert(alert_id);
        } else if (target->offers_hide_bubble()) {
            target->hide_bubble();
        }
    }
}

void MultiWindowProxy::clear_alerts() {
    for (PresentationTarget* target : targets()) {
        target->clear_alerts();
    }
}

void MultiWindowProxy::hide_bubble() {
    for (PresentationTarget* target : targets()) {
        target->hide_bubble();
    }
}

void MultiWindowProxy::request_link_anim(const QString& name) {
    for (PresentationTarget* target : targets()) {
        if (target->is_visible()) {
            target->request_link_anim(name);
        }
    }
}

void MultiWindowProxy::request_link_idle() {
    for (PresentationTarget* target : targets()) {
        if (target->is_visible()) {
            target->request_link_idle();
        }
    }
}

void MultiWindowProxy::mark_activity() {
    for (PresentationTarget* target : targets()) {
        target->mark_activity();
    }
}

void MultiWindowProxy::clear_pending_link_anim() {
    for (PresentationTarget* target : targets()) {
        target->clear_pending_link_anim();
    }
}

void MultiWindowProxy::set_link_next_provider(std::function<QString()> provider) {
    for (PresentationTarget* target : targets()) {
        target->set_link_next_provider(provider);
    }
}

void MultiWindowProxy::hold_bubble(double seconds) {
    for (PresentationTarget* target : targets()) {
        target->hold_bubble(seconds);
    }
}

void MultiWindowProxy::on_look_synced(const QString& user_text, const QString& reply) {
    for (PresentationTarget* target : targets()) {
        try {
            target->on_look_synced(user_text, reply);
        } catch (const std::exception& error) {
            log::error(std::string("主动识屏回复同步进会话失败: ") + error.what());
        }
    }
}

bool MultiWindowProxy::report_quiet_summary(const QStringList& texts) {
    PresentationTarget* target = first_visible(nullptr);
    return target != nullptr && target->report_quiet_summary(texts);
}

bool MultiWindowProxy::has_presentation_target() const {
    return first_visible(nullptr) != nullptr;
}

bool MultiWindowProxy::bubble_suppressed() const {
    return any(&PresentationTarget::bubble_suppressed);
}

bool MultiWindowProxy::sticky_bubble_active() const {
    return any(&PresentationTarget::sticky_bubble_active);
}

bool MultiWindowProxy::dragging() const {
    return any(&PresentationTarget::dragging);
}

bool MultiWindowProxy::mouse_through() const {
    return any(&PresentationTarget::mouse_through);
}

bool MultiWindowProxy::alert_queue_pending() const {
    return any(&PresentationTarget::alert_queue_pending);
}

std::optional<QString> MultiWindowProxy::alert_current() const {
    for (PresentationTarget* target : targets()) {
        if (auto value = target->alert_current()) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<QString> MultiWindowProxy::physics_mode() const {
    for (PresentationTarget* target : targets()) {
        if (auto value = target->physics_mode()) {
            return value;
        }
    }
    return std::nullopt;
}

QVariantMap MultiWindowProxy::cats() const {
    for (PresentationTarget* target : targets()) {
        QVariantMap map = target->cats();
        if (!map.isEmpty()) {
            return map;
        }
    }
    return {};
}

double MultiWindowProxy::bubble_busy_until() const {
    double largest = 0.0;
    bool seen = false;
    for (PresentationTarget* target : targets()) {
        largest =
            seen ? std::max(largest, target->bubble_busy_until()) : target->bubble_busy_until();
        seen = true;
    }
    return largest;
}

bool MultiWindowProxy::bubble_reserved() const {
    return any(&PresentationTarget::bubble_reserved);
}

double MultiWindowProxy::click_effect_phase() const {
    double largest = 0.0;
    bool seen = false;
    for (PresentationTarget* target : targets()) {
        largest =
            seen ? std::max(largest, target->click_effect_phase()) : target->click_effect_phase();
        seen = true;
    }
    return largest;
}

}  // namespace pet::app
