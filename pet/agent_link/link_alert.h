// What the agent link's alert cores hand to the pet: one alert as plain
// values, and the port through which they show and close alerts. The link
// manager implements the port over its presentation surface.
#pragma once

#include <QString>

#include "pet/base/json_dialect.h"

namespace pet::agent_link {

struct AlertSpec {
    QString text;
    QString id;
    int priority = 0;
    QString alert_type;
    bool sticky = true;
    int duration_ms = 0;  // 0: none (sticky alerts stay until resolved)
    // One button that dismisses the alert by its id; empty: no button.
    QString button;
    json::Json metadata = json::Json::object();
};

class LinkAlerts {
  public:
    virtual ~LinkAlerts() = default;
    // Whether a pet can present now.
    virtual bool presentation_ready() const = 0;
    // False when the alert queue dropped it (a gate or a full queue).
    virtual bool show_alert(const AlertSpec& alert) = 0;
    virtual void resolve_alert(const QString& id) = 0;
    virtual void clear_alerts() = 0;
    virtual bool sticky_bubble_active() const { return false; }
};

}  // namespace pet::agent_link
