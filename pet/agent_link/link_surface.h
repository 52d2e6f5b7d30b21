// The pet as the agent link manager presents on it: a legacy window, the
// overlay shell or the proxy over every pet. Every operation is optional:
// the manager asks the offers_ answers and skips what a surface lacks, and
// every other call does nothing by default.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
#include "pet/agent_link/link_alert.h"

namespace pet::agent_link {

class LinkSurface {
  public:
    virtual ~LinkSurface() = default;

    // Nothing: the surface cannot tell, and the pet counts as hidden.
    virtual std::optional<bool> visible() const { return std::nullopt; }
    // A real native window may parent the manager and its dialogs.
    virtual bool native_window() const { return false; }
    // The native window's widget, the parent of the manager's boxes; asked
    // only when native_window() says there is one.
    virtual QWidget* window_widget() const { return nullptr; }

    virtual bool offers_show_bubble() const { return false; }
    virtual void show_bubble(const QString& /*text*/, int /*duration_ms*/) {}
    // The island's entry for texts while the pet is hidden; true when it
    // took the text.
    virtual bool redirect_hidden_bubble(const QString& /*text*/, int /*duration_ms*/) {
        return false;
    }
    // An alert on screen or queued: ordinary link bubbles give way.
    virtual bool alert_pending() const { return false; }
    virtual bool sticky_bubble_active() const { return false; }
    // The bubble place is reserved now (a reply or a held bubble).
    virtual bool bubble_reserved() const { return false; }

    // Plays the action as the next link animation; a one-shot playing is
    // not interrupted, the newest waiting request wins.
    virtual void request_link_anim(const QString& /*name*/) {}
    virtual bool offers_request_link_idle() const { return false; }
    virtual void request_link_idle() {}
    virtual void clear_pending_link_anim() {}
    // Asked when a link animation ends; nothing: back to the idle chain.
    virtual void set_link_next_provider(std::function<std::optional<QString>()> /*provider*/) {}
    virtual bool offers_switch_clip() const { return false; }
    virtual bool switch_clip(const QString& /*name*/) { return false; }
    // The character's action and idle animations, in pool order.
    virtual QStringList acts() const { return {}; }
    virtual QStringList idles() const { return {}; }
    // Activity for the pet's idle frame-rate logic.
    virtual void mark_activity() {}

    // The pet's alert queue. A surface without one gets bubbles instead.
    virtual bool offers_alerts() const { return false; }
    // False when the queue dropped the alert (a gate or a full queue). The
    // alert's one button, when it has one, calls `on_button`.
    virtual bool show_alert(const AlertSpec& /*alert*/, std::function<void()> /*on_button*/) {
        return false;
    }
    virtual void resolve_alert(const QString& /*id*/) {}
    virtual void clear_alerts() {}
    virtual void hide_bubble() {}
    // Whether some pet can present an alert now; nothing: the surface's
    // visibility decides.
    virtual std::optional<bool> presentation_target() const { return std::nullopt; }
};

}  // namespace pet::agent_link
