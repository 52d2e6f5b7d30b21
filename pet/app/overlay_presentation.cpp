#include "pet/app/overlay_presentation.h"

#include "pet/bubble/quiet_summary.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_roster.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::app {

bool OverlayPresentation::is_visible() const {
    return shell_.alerts().is_visible();
}

bool OverlayPresentation::show_alert(const bubble::AlertRequest& request) {
    overlay::AlertCarrier& bubbles = shell_.alerts();
    // The windows may have come back since the current alert was held.
    bubbles.catch_up();
    return bubbles.show_alert_entry(request) != bubble::AlertOutcome::Dropped;
}

void OverlayPresentation::show_bubble(const QString& text, int duration_ms, bool sticky,
                                      const std::vector<bubble::BubbleButton>& buttons) {
    overlay::FollowerShowOptions options;
    options.sticky = sticky;
    options.buttons = buttons;
    shell_.alerts().show_bubble(text, duration_ms, options);
}

void OverlayPresentation::resolve_alert(const QString& alert_id) {
    shell_.alerts().resolve_alert(alert_id);
}

void OverlayPresentation::hide_bubble() {
    shell_.alerts().hide_bubble();
}

void OverlayPresentation::clear_alerts() {
    shell_.alerts().clear_alerts();
}

void OverlayPresentation::hold_bubble(double seconds) {
    shell_.alerts().hold_bubble(seconds);
}

void OverlayPresentation::request_link_anim(const QString& name) {
    shell_.links().request(name.toStdString());
}

void OverlayPresentation::request_link_idle() {
    shell_.links().request_idle();
}

void OverlayPresentation::clear_pending_link_anim() {
    shell_.links().clear_pending();
}

void OverlayPresentation::set_link_next_provider(std::function<QString()> provider) {
    if (!provider) {
        shell_.links().set_next_provider({});
        return;
    }
    shell_.links().set_next_provider([provider]() -> std::optional<std::string> {
        const QString name = provider();
        return name.isEmpty() ? std::nullopt : std::optional<std::string>(name.toStdString());
    });
}

void OverlayPresentation::on_look_synced(const QString& user_text, const QString& reply) {
    if (hooks_.look_synced) {
        hooks_.look_synced(user_text, reply);
    }
}

bool OverlayPresentation::dragging() const {
    return shell_.pointer_held();
}

std::optional<QString> OverlayPresentation::physics_mode() const {
    const sprite::PetSprite* main = shell_.roster().main_sprite();
    if (!main) {
        return std::nullopt;
    }
    switch (main->interaction_state()) {
        case motion::InteractionState::Drag:
            return QStringLiteral("drag");
        case motion::InteractionState::Thrown:
            return QStringLiteral("throw");
        case motion::InteractionState::Normal:
            break;
    }
    return std::nullopt;
}

bool OverlayPresentation::mouse_through() const {
    return hooks_.mouse_through && hooks_.mouse_through();
}

bool OverlayPresentation::report_quiet_summary(const QStringList& texts) {
    return bubble::report_quiet_summary(shell_.alerts(), texts);
}

bool OverlayPresentation::bubble_suppressed() const {
    return shell_.alerts().alert_state().bubble_suppressed;
}

bool OverlayPresentation::sticky_bubble_active() const {
    return shell_.alerts().alert_state().sticky_bubble_active;
}

bool OverlayPresentation::alert_queue_pending() const {
    return !shell_.alerts().alert_state().queue.empty();
}

std::optional<QString> OverlayPresentation::alert_current() const {
    const auto& current = shell_.alerts().alert_state().current;
    return current ? std::optional<QString>(current->id) : std::nullopt;
}

double OverlayPresentation::bubble_busy_until() const {
    return shell_.alerts().bubble_busy_until();
}

bool OverlayPresentation::bubble_reserved() const {
    return shell_.alerts().bubble_busy_until() > shell_.alerts().monotonic_seconds();
}

QVariantMap OverlayPresentation::cats() const {
    const auto to_list = [](const std::vector<std::string>& names) {
        QStringList list;
        for (const std::string& name : names) {
            list.append(QString::fromStdString(name));
        }
        return list;
    };
    return {{QStringLiteral("acts"), to_list(shell_.links().acts())},
            {QStringLiteral("idles"), to_list(shell_.links().idles())}};
}

}  // namespace pet::app
