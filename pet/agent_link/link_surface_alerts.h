// The alert cores' port over the manager's presentation surface: alerts go
// to the pet's alert queue, or become bubbles on a surface without one.
#pragma once

#include <QString>

#include <functional>

#include "pet/agent_link/link_alert.h"

namespace pet::agent_link {

class LinkSurface;

class SurfaceLinkAlerts final : public LinkAlerts {
  public:
    // `on_button` gets the alert id when an alert's one button is pressed.
    SurfaceLinkAlerts(LinkSurface& surface, std::function<void(const QString&)> on_button)
        : surface_(surface), on_button_(std::move(on_button)) {}

    bool presentation_ready() const override;
    bool show_alert(const AlertSpec& alert) override;
    void resolve_alert(const QString& id) override;
    void clear_alerts() override;
    bool sticky_bubble_active() const override;

  private:
    LinkSurface& surface_;
    std::function<void(const QString&)> on_button_;
};

}  // namespace pet::agent_link
