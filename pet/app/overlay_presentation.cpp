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

}  // namespace pet::app
