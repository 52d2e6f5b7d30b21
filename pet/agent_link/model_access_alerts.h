// The host's model-access reports (the provider refusing or throttling
// requests) as one alert per session: reports within 8 s merge and count
// up, and the alert goes 15 s after the latest report but never later than
// 30 s after the first. Also the retry streaks the semantic retry events
// leave per session. The manager arms the dismissal timer this returns.
// GUI thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <utility>

#include "pet/agent_link/agent_event_normalizer.h"
#include "pet/agent_link/link_alert.h"
#include "pet/agent_link/link_phrase_port.h"
#include "pet/agent_link/model_access_tracker.h"
#include "pet/base/json_dialect.h"

namespace pet::agent_link {

class ModelAccessAlerts {
  public:
    static constexpr double COOLDOWN_S = 8.0;
    static constexpr int DURATION_MS = 15000;
    static constexpr int MAX_LIFETIME_MS = 30000;
    static constexpr int PRIORITY = 1;
    // Streaks and anonymous entries (each report without a session gets
    // its own alert) are bounded; the least recently touched goes.
    static constexpr std::size_t LRU_MAX = 256;

    struct Shown {
        QString key;
        int count = 0;
        // When the manager's single-shot timer dismisses it (seconds).
        double dismiss_after_s = 0.0;
    };

    ModelAccessAlerts(LinkAlerts& alerts, LinkSay say, std::function<double()> clock);

    // A model-access record; the caller passes it only while the pet is
    // visible. `session_name` is the cached name of the record's session.
    std::optional<Shown> on_record(const QString& agent, const json::Json& record,
                                   const QString& session_name = {});
    // The button or the timer.
    void dismiss(const QString& key);
    // The host link went off or offline: every alert goes.
    void clear();
    bool active(const QString& key) const { return entries_.count(key) != 0; }
    // Seconds until the alert of `key` goes; nothing when it is gone.
    std::optional<double> dismiss_delay_s(const QString& key) const;

    // Every semantic event of a monitor: a model-access retry counts its
    // session's streak, any other event of the session forgets the count it
    // left (and may end the streak).
    void on_semantic_event(const agent_event_normalizer::SemanticEvent& event);

    // The semantic retry events' streaks per (agent, session).
    void note_streak(const QString& agent, const QString& session, int count);
    void forget_streak(const QString& agent, const QString& session);
    std::optional<int> streak(const QString& agent, const QString& session) const;

    static QString alert_id(const QString& key) { return QStringLiteral("model-access:") + key; }

  private:
    struct Entry {
        int count = 0;
        double ts = 0.0;
        double first_ts = 0.0;
        json::Json fields = json::Json::object();  // last non-empty error facts
        QString agent;
        QString session_name;
        bool anonymous = false;
    };
    void show(const QString& key, const Entry& entry);
    void touch_anonymous(const QString& key);

    LinkAlerts& alerts_;
    LinkSay say_;
    std::function<double()> clock_;
    std::map<QString, Entry> entries_;
    std::list<QString> anonymous_order_;  // oldest first
    std::uint64_t anonymous_seq_ = 0;
    using StreakKey = std::pair<QString, QString>;
    std::map<StreakKey, int> streaks_;
    std::list<StreakKey> streak_order_;  // least recently noted first
    ModelAccessTracker tracker_;
};

}  // namespace pet::agent_link
