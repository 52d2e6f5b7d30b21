#include "pet/chat/chat_session.h"

#include "pet/base/config_value_rules.h"
#include "pet/base/json_text.h"

namespace pet::chat {

ChatSession ChatSession::create(std::string character_id, std::string provider_id,
                                std::string system_prompt) {
    ChatSession session;
    session.session_id = new_record_id();
    session.character_id = std::move(character_id);
    session.provider_id = std::move(provider_id);
    session.system_prompt = std::move(system_prompt);
    session.updated_at = session.created_at;
    return session;
}

Json ChatSession::to_dict() const {
    Json list = Json::array();
    for (const ChatMessage& message : messages) {
        list.push_back(message.to_dict());
    }
    Json object = Json::object();
    object["session_id"] = session_id;
    object["character_id"] = character_id;
    object["provider_id"] = provider_id;
    object["system_prompt"] = system_prompt;
    object["created_at"] = created_at;
    object["updated_at"] = updated_at;
    object["title"] = custom_title;
    object["pinned"] = pinned;
    object["messages"] = std::move(list);
    return object;
}

namespace {

using pet::json::member;

std::string text_member(const Json& object, const char* name, const std::string& fallback) {
    const Json* value = member(object, name);
    return value ? json_as_text(*value) : fallback;
}

}  // namespace

ChatSession ChatSession::from_dict(const Json& value) {
    if (!value.is_object() || !member(value, "session_id") || !member(value, "character_id")) {
        throw NotASession("会话文档缺少 session_id 或 character_id");
    }
    ChatSession session;
    session.session_id = json_as_text(value["session_id"]);
    session.character_id = json_as_text(value["character_id"]);
    session.provider_id = text_member(value, "provider_id", "");
    session.system_prompt = text_member(value, "system_prompt", "");
    session.created_at = text_member(value, "created_at", session.created_at);
    session.updated_at = text_member(value, "updated_at", session.updated_at);
    if (const Json* title = member(value, "title")) {
        session.custom_title = json_as_text(*title);
    } else {
        session.custom_title = text_member(value, "custom_title", "");
    }
    session.pinned = config::truthy_or_default(member(value, "pinned"), false);
    if (const Json* list = member(value, "messages"); list && list->is_array()) {
        for (const Json& item : *list) {
            if (item.is_object()) {
                session.messages.push_back(ChatMessage::from_dict(item));
            }
        }
    }
    return session;
}

}  // namespace pet::chat
