#include "pet/agent_link/failure_notices.h"

#include "pet/agent_link/link_record_fields.h"

namespace pet::agent_link {

namespace {

const char* const FAIL_ANIM_KEYWORDS[] = {"失败", "冒烟", "晕",   "倒下", "昏",
                                          "扑街", "求救", "哭了", "委屈"};

bool is_true(const json::Json& record, std::string_view name) {
    const json::Json* value = json::member(record, name);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace

QString notice_session_key(const QString& agent, const json::Json& record) {
    const QString session = field_text(record, "sessionId");
    return session.isEmpty() ? agent : session;
}

bool is_model_access_failure(const json::Json& payload) {
    static const QStringList CODES{"429", "RATE_LIMIT", "TOO_MANY_REQUESTS", "RESOURCE_EXHAUSTED"};
    if (CODES.contains(field_text(payload, "errorCode").trimmed().toUpper())) {
        return true;
    }
    const QString message = first_field_text(payload, {"errorMessage", "errorText"}).toLower();
    return message.contains(QStringLiteral("429")) ||
           message.contains(QStringLiteral("rate limit"));
}

std::optional<AlertSpec> execution_failure_alert(const LinkSay& say, const QString& agent,
                                                 const QString& name, const json::Json& raw,
                                                 const json::Json& conditional,
                                                 bool model_access_alert_active) {
    const json::Json payload = raw.is_object() ? raw : json::Json::object();
    if (model_access_alert_active && is_model_access_failure(payload)) {
        return std::nullopt;
    }
    // Only the failure's facts reach the template: the record carries no
    // request body.
    json::Json values = conditional.is_object() ? conditional : json::Json::object();
    for (const char* field :
         {"failureType", "errorCode", "errorMessage", "retries", "retryExhausted"}) {
        const json::Json* value = json::member(payload, field);
        if (value != nullptr && !value->is_null() && !(value->is_string() && value->empty())) {
            values[field] = *value;
        }
    }
    values["name"] = name.toStdString();

    const QString type = field_text(payload, "failureType");
    QString text;
    if (is_true(payload, "retryExhausted") || type == QLatin1String("model_retry_exhausted")) {
        text = say(
            "failure.retry",
            name + QStringLiteral(" 本轮运行失败——模型请求多次重试后仍未成功，需要检查或重新运行"),
            agent, values);
    } else if (type == QLatin1String("tool_failed")) {
        text = say("failure.tool",
                   name + QStringLiteral(" 本轮运行失败——工具执行最终失败，需要检查或重新运行"),
                   agent, values);
    } else {
        text = say("failure.generic", name + QStringLiteral(" 本轮运行失败，需要检查或重新运行"),
                   agent, values);
    }
    AlertSpec alert;
    alert.text = text;
    alert.priority = FAIL_ALERT_PRIORITY;
    alert.alert_type = QStringLiteral("execution/failed");
    alert.sticky = false;
    alert.duration_ms = FAIL_REMINDER_MS;
    return alert;
}

std::optional<QString> pick_fail_anim(const QStringList& acts) {
    for (const char* keyword : FAIL_ANIM_KEYWORDS) {
        const QString word = QString::fromUtf8(keyword);
        for (const QString& act : acts) {
            if (act.contains(word)) {
                return act;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> LlmErrorAlerts::on_record(const QString& agent, const json::Json& record) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const QString key = notice_session_key(agent, record);
    const double now = clock_();
    auto last = shown_at_.find(key);
    if (last != shown_at_.end() && now - last->second < REPEAT_GUARD_S) {
        return std::nullopt;
    }
    shown_at_[key] = now;

    QString message = field_text(record, "errorMessage");
    if (message.isEmpty()) {
        message = QStringLiteral("AI 服务不可用");
    }
    QString code = field_text(record, "errorCode");
    if (code.isEmpty()) {
        code = QStringLiteral("UNKNOWN");
    }
    QString kind = field_text(record, "errorKind");
    if (kind.isEmpty()) {
        kind = QStringLiteral("api");
    }
    AlertSpec alert;
    alert.text = say_("llm_error.api",
                      QStringLiteral("AI 服务错误（") + code + QStringLiteral("）：") + message,
                      agent, json::Json::object());
    alert.id = alert_id(key);
    alert.priority = FAIL_ALERT_PRIORITY;
    alert.alert_type = QStringLiteral("llm_error");
    alert.sticky = true;
    alert.button = QStringLiteral("知道了");
    alert.metadata = json::Json{{"sessionId", key.toStdString()},
                                {"errorCode", code.toStdString()},
                                {"errorKind", kind.toStdString()}};
    alerts_.show_alert(alert);
    return key;
}

void LlmErrorAlerts::dismiss(const QString& key) {
    shown_at_.erase(key);
    alerts_.resolve_alert(alert_id(key));
}

std::optional<QString> UnknownBridgeNotices::on_record(const LinkSay& say, const QString& agent,
                                                       const QString& name,
                                                       const json::Json& record) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const double now = clock_();
    auto last = reminded_at_.find(agent);
    if (last != reminded_at_.end() && now - last->second < COOLDOWN_S) {
        return std::nullopt;
    }
    reminded_at_[agent] = now;
    const QString event = field_text(record, "event").trimmed();
    const json::Json values{{"name", name.toStdString()}, {"event", event.toStdString()}};
    return say("bridge.unknown",
               QStringLiteral("检测到未知的桥接事件（") + event +
                   QStringLiteral(
                       "），当前桌宠不认识它——可能是 bridge 版本过旧，请更新或重装 bridge 插件"),
               QString(), values);
}

}  // namespace pet::agent_link
