// The presenting object of the alert queue and the bubble gates: the legacy
// pet window, the overlay shell and its per-sprite hosts. The queue state
// lives on the host; the operations (alert_queue.h, bubble_gates.h) are
// free functions over it. Optional members answer a has_ query or keep a
// do-nothing default; none of them is required to throw.
#pragma once

#include <QRect>
#include <QString>

#include <optional>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/bubble/alert_queue_state.h"
#include "pet/bubble/host_bubble.h"
#include "pet/bubble/quiet_state_port.h"

namespace pet::bubble {

class PetHost {
  public:
    virtual ~PetHost() = default;

    // --- required -----------------------------------------------------------
    // Whether any pet of the host can present now.
    virtual bool is_visible() const = 0;
    virtual double scale() const = 0;
    virtual AlertQueueState& alert_state() = 0;
    // The bubble of the current target pet; null: nothing can be shown.
    virtual HostBubble* speech_bubble() = 0;
    // The default anchor of the host's bubble, in global coordinates.
    virtual QRect bubble_anchor_rect() const = 0;
    // Monotonic seconds.
    virtual double monotonic_seconds() const;
    // The host's pump entry; a host that wraps it must end in pump_alerts.
    virtual void pump_alerts_entry();
    // The host's show_alert entry; a host that wraps it must call
    // show_alert.
    virtual AlertOutcome show_alert_entry(const AlertRequest& request);

    // --- configuration and do-not-disturb ------------------------------------
    // A value of the host's configuration; the fallback when it has none.
    virtual json::Json config_value(std::string_view /*key*/, const json::Json& fallback) const {
        return fallback;
    }
    virtual QuietStatePort* quiet_state() { return nullptr; }

    // --- optional ------------------------------------------------------------
    // The bubble that carries the current alert when the host moves alerts
    // between pets; null: speech_bubble().
    virtual HostBubble* carrying_bubble() { return nullptr; }
    // The anchor of the pet that owns `bubble`; nothing: the default anchor.
    virtual std::optional<QRect> bubble_anchor_rect_for(HostBubble& /*bubble*/) {
        return std::nullopt;
    }
    // The host's own gate (settings suppression or its sprite in flight);
    // without one the gate is the suppression flag alone.
    virtual bool has_own_bubble_gate() const { return false; }
    virtual bool own_bubble_blocked() { return false; }
    virtual bool sprite_in_flight() { return false; }
    // The host's own re-presentation of the current alert after a
    // suppression ends.
    virtual bool has_resume_alert_copy() const { return false; }
    virtual void resume_alert_copy() {}
    // Where feedback bubbles go while the pet is hidden; true when taken.
    virtual bool has_hidden_bubble_redirect() const { return false; }
    virtual bool hidden_bubble_redirect(const QString& /*text*/, const QString& /*subtitle*/,
                                        int /*duration_ms*/) {
        return false;
    }
};

}  // namespace pet::bubble
