// The one "pet window" that process-wide services (the agent link, the
// proactive screen watcher, the quiet report) talk to, whatever the number
// of pets: each call goes to the pet surfaces that present now. The list is
// asked afresh at every call, so a window that closed or was replaced is
// never reached through a stale reference.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

#include "pet/bubble/alert_record.h"

namespace pet::bubble {
class QuietStatePort;
}

namespace pet::app {

// One pet surface as the proxy sees it. What a surface cannot do it says
// through its offers_ answers; every other call does nothing by default.
class PresentationTarget {
  public:
    virtual ~PresentationTarget() = default;

    virtual bool is_visible() const = 0;

    virtual bool offers_show_alert() const { return false; }
    // True when the surface took the alert (shown, queued or held).
    virtual bool show_alert(const bubble::AlertRequest& /*request*/) { return false; }
    virtual bool offers_show_bubble() const { return false; }
    // Whether its bubble takes the sticky flag and the buttons; a plain
    // bubble gets the text alone.
    virtual bool offers_rich_bubble() const { return false; }
    virtual void show_bubble(const QString& /*text*/, int /*duration_ms*/, bool /*sticky*/,
                             const std::vector<bubble::BubbleButton>& /*buttons*/) {}
    virtual bool offers_resolve_alert() const { return false; }
    virtual void resolve_alert(const QString& /*alert_id*/) {}
    virtual bool offers_hide_bubble() const { return false; }
    virtual void hide_bubble() {}
    virtual void clear_alerts() {}
    virtual void request_link_anim(const QString& /*name*/) {}
    virtual void request_link_idle() {}
    virtual void mark_activity() {}
    virtual void clear_pending_link_anim() {}
    virtual void set_link_next_provider(std::function<QString()> /*provider*/) {}
    virtual void hold_bubble(double /*seconds*/) {}
    // May throw; the proxy logs it and goes on with the next surface.
    virtual void on_look_synced(const QString& /*user_text*/, const QString& /*reply*/) {}
    // The do-not-disturb summary as one alert; true when it was handed over.
    virtual bool report_quiet_summary(const QStringList& /*texts*/) { return false; }

    // --- state read by the agent link's reducer and the watcher's guards ---
    virtual bool bubble_suppressed() const { return false; }
    virtual bool sticky_bubble_active() const { return false; }
    virtual bool dragging() const { return false; }
    virtual bool mouse_through() const { return false; }
    virtual bool alert_queue_pending() const { return false; }
    virtual std::optional<QString> alert_current() const { return std::nullopt; }
    virtual std::optional<QString> physics_mode() const { return std::nullopt; }
    virtual QVariantMap cats() const { return {}; }
    virtual double bubble_busy_until() const { return 0.0; }
    // The bubble place is reserved now (by the surface's own clock).
    virtual bool bubble_reserved() const { return false; }
    virtual double click_effect_phase() const { return 0.0; }

    // --- what the shared full-screen watcher needs, read on the GUI thread ---
    virtual bool watch_required() const { return false; }
    virtual bool cursor_hidden_passthrough_enabled() const { return false; }
    virtual bool auto_hide_fullscreen() const { return false; }
};

class MultiWindowProxy {
  public:
    using Targets = std::function<std::vector<PresentationTarget*>()>;
    // `quiet` null: nothing is held back. `also_on_fullscreen` reads the
    // user's switch at each use (true when empty).
    MultiWindowProxy(Targets targets, bubble::QuietStatePort* quiet = nullptr,
                     std::function<bool()> also_on_fullscreen = {});

    std::vector<PresentationTarget*> targets() const;

    // One bubble, on the first visible pet that offers one.
    void show_bubble(const QString& text, int duration_ms = 4500);
    // True when delivered or held for the do-not-disturb report; false when
    // no pet took it or its alert queue dropped it.
    bool show_alert(const bubble::AlertRequest& request);
    // An alert may sit on a hidden pet: these reach every pet.
    void resolve_alert(const QString& alert_id);
    void clear_alerts();
    void hide_bubble();
    // Only pets that are seen play link animations.
    void request_link_anim(const QString& name);
    void request_link_idle();
    void mark_activity();
    void clear_pending_link_anim();
    void set_link_next_provider(std::function<QString()> provider);
    void hold_bubble(double seconds);
    void on_look_synced(const QString& user_text, const QString& reply);
    // The summary on the first visible pet; false when none took it.
    bool report_quiet_summary(const QStringList& texts);

    bool has_presentation_target() const;
    bool is_visible() const { return has_presentation_target(); }

    bool bubble_suppressed() const;
    bool sticky_bubble_active() const;
    bool dragging() const;
    bool mouse_through() const;
    bool alert_queue_pending() const;
    std::optional<QString> alert_current() const;
    std::optional<QString> physics_mode() const;
    QVariantMap cats() const;
    double bubble_busy_until() const;
    // Some pet's bubble place is reserved now.
    bool bubble_reserved() const;
    double click_effect_phase() const;

    // Do-not-disturb holds ordinary bubbles back now (manual quiet mode, or
    // a full-screen program while the user's switch says so).
    bool quiet_blocked() const;
    // Kept for the do-not-disturb summary.
    void defer_quiet(const QString& text);

  private:
    PresentationTarget* first_visible(bool (PresentationTarget::*offers)() const) const;
    bool any(bool (PresentationTarget::*flag)() const) const;

    Targets targets_;
    bubble::QuietStatePort* quiet_;
    std::function<bool()> also_on_fullscreen_;
};

}  // namespace pet::app
