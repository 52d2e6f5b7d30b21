#include "pet/agent_link/link_surface_alerts.h"

#include "pet/agent_link/link_surface.h"

namespace pet::agent_link {
namespace {

// What a self-dismissing alert with a button stays as a plain bubble.
constexpr int BUTTON_ALERT_BUBBLE_MS = 15000;

}  // namespace

bool SurfaceLinkAlerts::presentation_ready() const {
    if (const std::optional<bool> target = surface_.presentation_target()) {
        return *target;
    }
    return surface_.visible().value_or(true);
}

bool SurfaceLinkAlerts::show_alert(const AlertSpec& alert) {
    if (surface_.offers_alerts()) {
        std::function<void()> on_button;
        if (!alert.button.isEmpty()) {
            on_button = [this, id = alert.id] { on_button_(id); };
        }
        return surface_.show_alert(alert, std::move(on_button));
    }
    if (!surface_.offers_show_bubble()) {
        return false;
    }
    const int duration = alert.duration_ms > 0     ? alert.duration_ms
                         : !alert.button.isEmpty() ? BUTTON_ALERT_BUBBLE_MS
                                                   : 0;
    surface_.show_bubble(alert.text, duration);
    return true;
}

void SurfaceLinkAlerts::resolve_alert(const QString& id) {
    if (surface_.offers_alerts()) {
        surface_.resolve_alert(id);
    } else {
        surface_.hide_bubble();
    }
}

void SurfaceLinkAlerts::clear_alerts() {
    if (surface_.offers_alerts()) {
        surface_.clear_alerts();
    } else {
        surface_.hide_bubble();
    }
}

bool SurfaceLinkAlerts::sticky_bubble_active() const {
    return surface_.sticky_bubble_active();
}

}  // namespace pet::agent_link
