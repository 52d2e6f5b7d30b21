#include "pet/chat/chat_message.h"

#include <QtCore/QDateTime>
#include <QtCore/QUuid>

#include "pet/base/json_text.h"

namespace pet::chat {

std::string utc_now() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Qt keeps milliseconds only; the stored form has six digits.
    return (now.toString("yyyy-MM-dd'T'HH:mm:ss.zzz") + "000+00:00").toStdString();
}

std::string new_record_id() {
    return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
}

Json ChatMessage::to_dict() const {
    Json object = Json::object();
    object["role"] = role;
    object["content"] = content;
    object["created_at"] = created_at;
    object["message_id"] = message_id;
    if (!reasoning.empty()) {
        object["reasoning"] = reasoning;
    }
    if (!activity.empty()) {
        object["activity"] = activity;
    }
    return object;
}

namespace {

std::string text_member(const Json& object, const char* name, const std::string& fallback) {
    const auto found = object.find(name);
    return found == object.end() ? fallback : json_as_text(*found);
}

}  // namespace

ChatMessage ChatMessage::from_dict(const Json& value) {
    ChatMessage message;
    if (!value.is_object()) {
        message.role = "user";
        return message;
    }
    message.role = text_member(value, "role", "user");
    message.content = text_member(value, "content", "");
    message.created_at = text_member(value, "created_at", message.created_at);
    message.message_id = text_member(value, "message_id", message.message_id);
    message.reasoning = text_member(value, "reasoning", "");
    if (const auto found = value.find("activity"); found != value.end() && found->is_array()) {
        for (const Json& line : *found) {
            message.activity.push_back(json_as_text(line));
        }
    }
    return message;
}

}  // namespace pet::chat
