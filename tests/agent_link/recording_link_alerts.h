// A pet as the alert cores see it, recording every call: whether it can
// present, and an alert queue that keeps alerts by id (the same id updates
// in place) and refuses them while `refuse` is set.
#pragma once

#include <QString>

#include <algorithm>
#include <vector>

#include "pet/agent_link/link_alert.h"
#include "pet/agent_link/link_phrase_port.h"

namespace pet::testing {

class RecordingLinkAlerts : public agent_link::LinkAlerts {
  public:
    bool ready = true;
    bool refuse = false;
    std::vector<agent_link::AlertSpec> shown;  // every show_alert call
    std::vector<QString> resolved;
    int clears = 0;
    std::vector<agent_link::AlertSpec> on_screen;  // by id, in order

    bool presentation_ready() const override { return ready; }
    bool show_alert(const agent_link::AlertSpec& alert) override {
        shown.push_back(alert);
        if (refuse) {
            return false;
        }
        auto it = find(alert.id);
        if (it != on_screen.end()) {
            *it = alert;
        } else {
            on_screen.push_back(alert);
        }
        return true;
    }
    void resolve_alert(const QString& id) override {
        resolved.push_back(id);
        auto it = find(id);
        if (it != on_screen.end()) {
            on_screen.erase(it);
        }
    }
    void clear_alerts() override {
        ++clears;
        on_screen.clear();
    }

    bool showing(const QString& id) const {
        return std::any_of(on_screen.begin(), on_screen.end(),
                           [&id](const agent_link::AlertSpec& alert) { return alert.id == id; });
    }
    const agent_link::AlertSpec* current(const QString& id) const {
        for (const auto& alert : on_screen) {
            if (alert.id == id) {
                return &alert;
            }
        }
        return nullptr;
    }

  private:
    std::vector<agent_link::AlertSpec>::iterator find(const QString& id) {
        return std::find_if(on_screen.begin(), on_screen.end(),
                            [&id](const agent_link::AlertSpec& alert) { return alert.id == id; });
    }
};

// The dialogue without custom phrases: every text is its fallback.
inline agent_link::LinkSay fallback_say() {
    return [](std::string_view, const QString& fallback, const QString&, const json::Json&) {
        return fallback;
    };
}

}  // namespace pet::testing
