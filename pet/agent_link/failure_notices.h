// The notices for what went wrong on the agent's side, as decisions over
// plain values: the failed turn's alert and animation, the AI-service
// error alert with its repeat guard, and the notice for bridge events this
// pet does not know. The manager sets the failure marks, shows the alerts
// and arms the timers. GUI thread.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

#include "pet/agent_link/link_alert.h"
#include "pet/agent_link/link_phrase_port.h"
#include "pet/base/json_dialect.h"

namespace pet::agent_link {

inline constexpr int FAIL_REMINDER_MS = 6000;
inline constexpr int FAIL_ALERT_PRIORITY = 1;

// The session key of a failure or an AI-service error: `sessionId`, else
// the agent key.
QString notice_session_key(const QString& agent, const json::Json& record);

// A 429 or rate-limit failure, which the model-access alert of its session
// already says.
bool is_model_access_failure(const json::Json& payload);

// The alert of a failed turn; nothing when the model-access alert of its
// session already covers it. `conditional` holds the session fields.
std::optional<AlertSpec> execution_failure_alert(const LinkSay& say, const QString& agent,
                                                 const QString& name, const json::Json& payload,
                                                 const json::Json& conditional,
                                                 bool model_access_alert_active);

// The character's first action whose name holds a failure word, words
// tried in their order; nothing: the character has none.
std::optional<QString> pick_fail_anim(const QStringList& acts);

class LlmErrorAlerts {
  public:
    static constexpr double REPEAT_GUARD_S = 8.0;
    static constexpr int DURATION_MS = 15000;

    LlmErrorAlerts(LinkAlerts& alerts, LinkSay say, std::function<double()> clock)
        : alerts_(alerts), say_(std::move(say)), clock_(std::move(clock)) {}

    // Shows the alert of an AI-service error and returns its session key;
    // nothing for a repeat within 8 s or a record that is not an object.
    // The caller passes it only while the pet is visible and arms a
    // DURATION_MS dismissal of the key.
    std::optional<QString> on_record(const QString& agent, const json::Json& record);
    // The button or the timer.
    void dismiss(const QString& key);

    static QString alert_id(const QString& key) { return QStringLiteral("llm-error:") + key; }

  private:
    LinkAlerts& alerts_;
    LinkSay say_;
    std::function<double()> clock_;
    std::map<QString, double> shown_at_;
};

class UnknownBridgeNotices {
  public:
    static constexpr double COOLDOWN_S = 600.0;
    static constexpr int DURATION_MS = 6000;

    explicit UnknownBridgeNotices(std::function<double()> clock) : clock_(std::move(clock)) {}

    // The bubble text, at most once per agent within 600 s.
    std::optional<QString> on_record(const LinkSay& say, const QString& agent, const QString& name,
                                     const json::Json& record);

  private:
    std::function<double()> clock_;
    std::map<QString, double> reminded_at_;
};

}  // namespace pet::agent_link
