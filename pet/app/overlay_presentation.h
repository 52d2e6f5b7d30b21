// The overlay shell as the process-wide services present on it: its alert
// queue carries alerts and bubbles over whichever pet carries alerts now.
#pragma once

#include <functional>

#include "pet/app/multi_window_proxy.h"

namespace pet::overlay {
class OverlayShell;
}

namespace pet::app {

class OverlayPresentation final : public PresentationTarget {
  public:
    // The shell must outlive this.
    explicit OverlayPresentation(overlay::OverlayShell& shell) : shell_(shell) {}

    // What the application knows of the pets beyond the shell.
    struct Hooks {
        // Copies a look's question and reply into the chat session.
        std::function<void(const QString&, const QString&)> look_synced;
        // The user's mouse-through switch.
        std::function<bool()> mouse_through;
    };
    void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }

    bool is_visible() const override;
    bool offers_show_alert() const override { return true; }
    bool show_alert(const bubble::AlertRequest& request) override;
    bool offers_show_bubble() const override { return true; }
    bool offers_rich_bubble() const override { return true; }
    void show_bubble(const QString& text, int duration_ms, bool sticky,
                     const std::vector<bubble::BubbleButton>& buttons) override;
    bool offers_resolve_alert() const override { return true; }
    void resolve_alert(const QString& alert_id) override;
    bool offers_hide_bubble() const override { return true; }
    void hide_bubble() override;
    void clear_alerts() override;
    void hold_bubble(double seconds) override;
    void request_link_anim(const QString& name) override;
    void request_link_idle() override;
    void clear_pending_link_anim() override;
    void set_link_next_provider(std::function<QString()> provider) override;
    void on_look_synced(const QString& user_text, const QString& reply) override;
    bool report_quiet_summary(const QStringList& texts) override;

    bool bubble_suppressed() const override;
    bool sticky_bubble_active() const override;
    bool dragging() const override;
    bool mouse_through() const override;
    bool alert_queue_pending() const override;
    std::optional<QString> alert_current() const override;
    // "drag" or "throw" while the main pet is held or flies; else nothing.
    std::optional<QString> physics_mode() const override;
    double bubble_busy_until() const override;
    bool bubble_reserved() const override;
    // The pools of the pet the link animations play on: "acts", "idles".
    QVariantMap cats() const override;

  private:
    overlay::OverlayShell& shell_;
    Hooks hooks_;
};

}  // namespace pet::app
