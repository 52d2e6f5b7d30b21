#include "pet/agent_link/model_access_alerts.h"

#include <algorithm>

#include "pet/agent_link/link_record_fields.h"
#include "pet/base/json_whole_number.h"

namespace pet::agent_link {

namespace {

constexpr const char* REMEMBERED_FIELDS[] = {"errorCode", "errorMessage", "consecutiveRetryCount",
                                             "retry"};

// A count that cannot be read as a whole number counts as 0.
int count_of(const json::Json& value) {
    const std::optional<std::int64_t> whole = json::whole_number_from_value(value);
    if (!whole || *whole < 0 || *whole > 1'000'000) {
        return 0;
    }
    return static_cast<int>(*whole);
}

}  // namespace

ModelAccessAlerts::ModelAccessAlerts(LinkAlerts& alerts, LinkSay say, std::function<double()> clock)
    : alerts_(alerts), say_(std::move(say)), clock_(std::move(clock)) {}

std::optional<ModelAccessAlerts::Shown> ModelAccessAlerts::on_record(const QString& agent,
                                                                     const json::Json& record,
                                                                     const QString& session_name) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const double now = clock_();
    const QString session = field_text(record, "sessionId");
    const bool anonymous = session.isEmpty();
    const QString key =
        anonymous ? agent + QStringLiteral(":anonymous:") + QString::number(++anonymous_seq_)
                  : session;

    int supplied = 0;
    if (const json::Json* value = json::member(record, "consecutiveRetryCount")) {
        supplied = count_of(*value);
    } else if (!session.isEmpty()) {
        supplied = streak(agent, session).value_or(0);
    }

    auto found = entries_.find(key);
    if (found != entries_.end() && now - found->second.ts < COOLDOWN_S) {
        Entry& entry = found->second;
        entry.count = supplied != 0 ? std::max(entry.count, supplied) : entry.count + 1;
        entry.ts = now;
    } else {
        Entry fresh;
        fresh.count = std::max(1, supplied);
        fresh.ts = now;
        fresh.first_ts = now;
        entries_[key] = fresh;
    }
    Entry& entry = entries_[key];
    entry.agent = agent;
    entry.anonymous = anonymous;
    if (!session_name.trimmed().isEmpty()) {
        entry.session_name = session_name;
    }
    for (const char* name : REMEMBERED_FIELDS) {
        const QString text = field_text(record, name);
        if (!text.isEmpty()) {
            entry.fields[name] = text.toStdString();
        }
    }
    if (anonymous) {
        touch_anonymous(key);
    }
    show(key, entry);
    return Shown{key, entry.count, *dismiss_delay_s(key)};
}

void ModelAccessAlerts::show(const QString& key, const Entry& entry) {
    const QString fallback =
        entry.count <= 1
            ? QStringLiteral("KYV 模型访问失败，本次请求未完成；请稍后重试。")
            : QStringLiteral("KYV 模型访问失败，已连续 %1 次；请稍后重试。").arg(entry.count);
    json::Json values = entry.fields;
    values["count"] = entry.count;
    if (!entry.session_name.trimmed().isEmpty()) {
        values["sessionName"] = entry.session_name.toStdString();
    }
    QString text = say_(entry.count > 1 ? "model_access.many" : "model_access.one", fallback,
                        entry.agent, values);
    if (text.trimmed().isEmpty()) {
        text = fallback;
    }
    AlertSpec alert;
    alert.text = text;
    alert.id = alert_id(key);
    alert.priority = PRIORITY;
    alert.alert_type = QStringLiteral("model_access");
    alert.sticky = true;
    alert.button = QStringLiteral("知道了");
    alert.metadata = json::Json{{"sessionId", key.toStdString()}};
    alerts_.show_alert(alert);
}

std::optional<double> ModelAccessAlerts::dismiss_delay_s(const QString& key) const {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    const double now = clock_();
    const double until_quiet = DURATION_MS / 1000.0 - (now - found->second.ts);
    const double until_cap = MAX_LIFETIME_MS / 1000.0 - (now - found->second.first_ts);
    return std::max(0.2, std::min(until_quiet, until_cap));
}

void ModelAccessAlerts::touch_anonymous(const QString& key) {
    anonymous_order_.remove(key);
    anonymous_order_.push_back(key);
    while (anonymous_order_.size() > LRU_MAX) {
        const QString oldest = anonymous_order_.front();
        dismiss(oldest);
    }
}

void ModelAccessAlerts::dismiss(const QString& key) {
    auto found = entries_.find(key);
    if (found != entries_.end() && found->second.anonymous) {
        anonymous_order_.remove(key);
    }
    entries_.erase(key);
    alerts_.resolve_alert(alert_id(key));
}

void ModelAccessAlerts::clear() {
    std::vector<QString> keys;
    for (const auto& [key, entry] : entries_) {
        keys.push_back(key);
    }
    entries_.clear();
    anonymous_order_.clear();
    streaks_.clear();
    streak_order_.clear();
    tracker_.clear();
    for (const QString& key : keys) {
        alerts_.resolve_alert(alert_id(key));
    }
}

void ModelAccessAlerts::on_semantic_event(const agent_event_normalizer::SemanticEvent& event) {
    const QString source = QString::fromStdString(event.source);
    const QString session = QString::fromStdString(event.session_id);
    if (event.semantic_kind() == agent_event_normalizer::SemanticKind::Retry) {
        if (const std::optional<json::Json> report = tracker_.consume(event)) {
            note_streak(source, session, count_of(report->at("consecutiveRetryCount")));
        }
        return;
    }
    if (session.isEmpty()) {
        return;
    }
    tracker_.consume(event);
    forget_streak(source, session);
}

void ModelAccessAlerts::note_streak(const QString& agent, const QString& session, int count) {
    const StreakKey key{agent, session};
    streak_order_.remove(key);
    streak_order_.push_back(key);
    streaks_[key] = count;
    while (streak_order_.size() > LRU_MAX) {
        streaks_.erase(streak_order_.front());
        streak_order_.pop_front();
    }
}

void ModelAccessAlerts::forget_streak(const QString& agent, const QString& session) {
    const StreakKey key{agent, session};
    if (streaks_.erase(key) != 0) {
        streak_order_.remove(key);
    }
}

std::optional<int> ModelAccessAlerts::streak(const QString& agent, const QString& session) const {
    auto found = streaks_.find({agent, session});
    return found == streaks_.end() ? std::nullopt : std::optional<int>(found->second);
}

}  // namespace pet::agent_link
