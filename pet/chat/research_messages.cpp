#include "pet/chat/research_messages.h"

#include <QtCore/QString>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"

namespace pet::chat {

namespace {

using pet::json::Json;

std::string member_text(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? std::string() : json_as_text(*found);
}

// The last `count` code points of the text.
std::string last_chars(const std::string& text, qsizetype count) {
    const QString whole = QString::fromStdString(text);
    const qsizetype total = text::char_count(whole);
    if (total <= count) {
        return text;
    }
    qsizetype start = whole.size();
    for (qsizetype kept = 0; kept < count; ++kept) {
        --start;
        if (start > 0 && whole.at(start).isLowSurrogate() &&
            whole.at(start - 1).isHighSurrogate()) {
            --start;
        }
    }
    return whole.mid(start).toStdString();
}

std::string without_trailing_space(const std::string& text) {
    QString value = QString::fromStdString(text);
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1).isSpace()) {
        --end;
    }
    value.truncate(end);
    return value.toStdString();
}

}  // namespace

std::string text_of(const Json& content) {
    if (content.is_string()) {
        return content.get<std::string>();
    }
    if (!content.is_array()) {
        return json_as_text(content);
    }
    std::string joined;
    bool first = true;
    for (const Json& part : content) {
        if (!part.is_object()) {
            continue;
        }
        const std::string type = member_text(part, "type");
        std::string piece;
        if (type == "text") {
            piece = member_text(part, "text");
        } else if (type == "image_url") {
            piece = "[图片]";
        } else {
            continue;
        }
        joined += (first ? "" : "\n") + piece;
        first = false;
    }
    return joined;
}

Json recent_dialogue(const Json& messages) {
    Json kept = Json::array();
    if (messages.is_array()) {
        for (const Json& message : messages) {
            if (!message.is_object()) {
                continue;
            }
            const std::string role = member_text(message, "role");
            if (role != "user" && role != "assistant") {
                continue;
            }
            const auto content = message.find("content");
            const std::string text =
                text::trimmed(content == message.end() ? std::string() : text_of(*content));
            if (!text.empty()) {
                kept.push_back(
                    {{"role", role}, {"content", last_chars(text, PLANNER_MESSAGE_CHARS)}});
            }
        }
    }
    if (kept.size() > PLANNER_DIALOGUE_MESSAGES) {
        kept.erase(kept.begin(), kept.end() - PLANNER_DIALOGUE_MESSAGES);
    }
    while (!kept.empty() && kept.front()["role"] != "user") {
        kept.erase(kept.begin());
    }
    return kept;
}

Json inject_search_context(const Json& messages, const std::string& context) {
    Json copy = messages.is_array() ? messages : Json::array();
    if (!copy.empty() && copy[0].is_object() && member_text(copy[0], "role") == "system") {
        const auto content = copy[0].find("content");
        if (content != copy[0].end() && content->is_string()) {
            *content = text::trimmed(without_trailing_space(content->get<std::string>()) + "\n\n" +
                                     context);
            return copy;
        }
    }
    copy.insert(copy.begin(), Json{{"role", "system"}, {"content", context}});
    return copy;
}

}  // namespace pet::chat
