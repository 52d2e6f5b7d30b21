#include "pet/agent_link/link_bubble_gate.h"

#include "pet/agent_link/link_surface.h"
#include "pet/agent_link/link_timers.h"

namespace pet::agent_link {

void LinkBubbleGate::show(const QString& text, bool important, int duration_ms) {
    attempt(text, important, duration_ms, 0);
}

void LinkBubbleGate::attempt(const QString& text, bool important, int duration_ms, int retries) {
    if (!surface_.offers_show_bubble()) {
        return;
    }
    if (!surface_.visible().value_or(false) && surface_.redirect_hidden_bubble(text, duration_ms)) {
        return;
    }
    if (surface_.alert_pending()) {
        return;
    }
    if (!important && surface_.sticky_bubble_active()) {
        return;
    }
    if (surface_.bubble_reserved()) {
        if (important && retries < MAX_RETRIES) {
            timers_.start(RETRY_MS, [this, text, retries] {
                attempt(text, true, DEFAULT_DURATION_MS, retries + 1);
            });
        }
        return;
    }
    surface_.show_bubble(text, duration_ms);
}

}  // namespace pet::agent_link
