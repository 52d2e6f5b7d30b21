// What the proactive watcher reaches outside itself: the pet surface it
// presents on, the desktop it watches and the vision model it asks. Each is
// a small role; the desktop and the vision model have the system's
// implementation here, tests put their own in.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <string>

#include "pet/chat/chat_settings.h"
#include "pet/vision/desktop_facts.h"
#include "pet/vision/vision_request.h"

namespace pet::proactive {

using ForegroundWindow = platform::ForegroundWindow;

// The pet surface (the multi-window proxy of the process). GUI thread only.
class ProactiveHost {
  public:
    virtual ~ProactiveHost() = default;
    virtual bool is_visible() const { return true; }
    // Dragged, thrown, or in a click effect: not the moment to comment.
    virtual bool interacting() const { return false; }
    virtual bool mouse_through() const { return false; }
    // Whether an enabled, busy coding agent owns that window; without an
    // agent link none does.
    virtual bool busy_agent_owns_process(const std::string& /*process*/,
                                         const std::string& /*title*/) const {
        return false;
    }
    // Reserves the bubble so that self-talk gives way.
    virtual void hold_bubble(double /*seconds*/) {}
    virtual void show_bubble(const QString& /*text*/, int /*duration_ms*/) {}
    // Do-not-disturb holds ordinary bubbles back now.
    virtual bool quiet_blocked() const { return false; }
    // Kept for the do-not-disturb summary.
    virtual void defer_quiet(const QString& /*text*/) {}
    // False without the chat feature.
    virtual bool offers_look_sync() const { return false; }
    // Appends the pair to the pet's chat session; may throw.
    virtual void on_look_synced(const QString& /*user_text*/, const QString& /*reply*/) {}
};

// The desktop. `capture` runs on the capture worker, the rest on the GUI
// thread and the worker.
class ProactiveDesktop {
  public:
    virtual ~ProactiveDesktop() = default;
    // The foreground window can be read here at all (X11).
    virtual bool supported() const;
    virtual std::optional<ForegroundWindow> foreground_window() const;
    virtual double idle_seconds() const;
    // The screens' pixels under `rect`, full resolution.
    virtual std::optional<QImage> capture(const QRect& rect) const;
};

// The vision model, on the requester thread. Throws (VisionError with a
// text for the user) on failure.
class ProactiveVisionClient {
  public:
    virtual ~ProactiveVisionClient() = default;
    virtual std::string ask(const QByteArray& jpeg, const chat::ProviderConfig& provider,
                            const vision::VisionAsk& ask);
};

}  // namespace pet::proactive
