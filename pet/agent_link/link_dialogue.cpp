#include "pet/agent_link/link_dialogue.h"

#include "pet/base/config_value_rules.h"
#include "pet/config/config_view.h"
#include "pet/phrases/phrase_vocabulary.h"

namespace pet::agent_link {
namespace {

using json::Json;

QString text_member(const Json& object, const char* name) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    return QString::fromStdString(config::value_as_text(*it));
}

std::string dialogue_mode(const ConfigView& cfg) {
    const Json mode = cfg.get("dialogue_mode", "legacy");
    const std::string text = mode.is_string() ? mode.get<std::string>() : std::string();
    return text.empty() ? std::string("legacy") : text;
}

}  // namespace

void SessionMetaCache::remember(const Json& record) {
    const QString id = text_member(record, "sessionId");
    if (id.isEmpty()) {
        return;
    }
    if (!entries_.count(id)) {
        order_.push_back(id);
    }
    entries_[id] = Meta{text_member(record, "sessionName"), text_member(record, "projectName"),
                        text_member(record, "agentName")};
    while (order_.size() > MAX_ENTRIES) {
        entries_.erase(order_.front());
        order_.pop_front();
    }
}

QString SessionMetaCache::display_name(const QString& session_id) const {
    if (const auto it = entries_.find(session_id); it != entries_.end()) {
        const Meta& meta = it->second;
        if (!meta.project_name.isEmpty() && !meta.session_name.isEmpty()) {
            return meta.project_name + QStringLiteral(" · ") + meta.session_name;
        }
        if (!meta.session_name.isEmpty()) {
            return meta.session_name;
        }
        if (!meta.agent_name.isEmpty()) {
            return meta.agent_name;
        }
    }
    return QStringLiteral("KYV · ") + session_id.left(8);
}

QString SessionMetaCache::session_name(const QString& session_id) const {
    const auto it = entries_.find(session_id);
    return it == entries_.end() ? QString() : it->second.session_name.trimmed();
}

QString SessionMetaCache::project_name(const QString& session_id) const {
    const auto it = entries_.find(session_id);
    return it == entries_.end() ? QString() : it->second.project_name.trimmed();
}

void LinkDialogue::remember_record(const QString& agent_key, const QString& agent_name,
                                   const Json& record) {
    if (!record.is_object()) {
        return;
    }
    Json context = record;
    const std::string key = agent_key.toStdString();
    for (const char* name : {"agent_key", "agent"}) {
        if (!context.contains(name)) {
            context[name] = key;
        }
    }
    if (!context.contains("agent_name")) {
        context["agent_name"] = agent_name.toStdString();
    }
    const bool names_tool = !text_member(record, "tool").trimmed().isEmpty() ||
                            text_member(record, "event") == QLatin1String("tool/call");
    if (names_tool) {
        tool_records_[agent_key] = context;
    }
    latest_ = context;
    contexts_[agent_key] = std::move(context);
}

QString LinkDialogue::say(std::string_view key, const QString& fallback, const QString& agent_key,
                          const Json& values) {
    // One agent's bubble never shows another agent's tool: routed events
    // read their own agent's record only.
    Json merged = Json::object();
    if (agent_key.isEmpty()) {
        merged = latest_;
    } else if (const auto it = contexts_.find(agent_key); it != contexts_.end()) {
        merged = it->second;
    }
    if (values.is_object()) {
        for (const auto& [name, value] : values.items()) {
            merged[name] = value;
        }
    }
    const std::set<std::string> autohide = phrases::autohide_for_event(key);
    const std::string mode = dialogue_mode(cfg_);
    if (mode == "custom") {
        const Json phrases = cfg_.get("dialogue_phrases", Json::object());
        return picker_
            .custom_for_agent(phrases, agent_key.toStdString(), key, fallback, autohide, merged)
            .text;
    }
    return picker_.get(mode, key, fallback, autohide, merged).text;
}

QString LinkDialogue::thinking_text(const QString& agent_key, const QString& name) {
    const Json values = Json{{"name", name.toStdString()}};
    if (dialogue_mode(cfg_) == "custom") {
        const Json phrases = cfg_.get("dialogue_phrases", Json::object());
        if (phrases.is_object() && (phrases.contains("global") || phrases.contains("agents"))) {
            const QString text =
                picker_
                    .custom_for_agent(phrases, agent_key.toStdString(), "thinking", QString(),
                                      phrases::autohide_for_event("thinking"), values)
                    .text;
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    const Json link = cfg_.get("agent_link", Json::object());
    QString older;
    if (link.is_object()) {
        older = text_member(link.value("thinking_texts", Json::object()),
                            agent_key.toUtf8().constData())
                    .trimmed();
        if (older.isEmpty()) {
            older = text_member(link, "thinking_text").trimmed();
        }
    }
    if (!older.isEmpty()) {
        return older.replace(QStringLiteral("{name}"), name);
    }
    const QString fallback = agent_key == QLatin1String("kyv")
                                 ? QStringLiteral("大zu正在深度思考……")
                                 : name + QStringLiteral(" 正在深度烧烤……");
    return say("thinking", fallback, agent_key, values);
}

Json LinkDialogue::session_conditional(const Json& record) const {
    Json fields = Json::object();
    for (const char* name : {"projectName", "sessionName", "label"}) {
        const QString value = text_member(record, name).trimmed();
        if (!value.isEmpty()) {
            fields[name] = value.toStdString();
        }
    }
    const QString session_id = text_member(record, "sessionId").trimmed();
    if (!session_id.isEmpty()) {
        if (!fields.contains("sessionName")) {
            if (const QString cached = sessions_.session_name(session_id); !cached.isEmpty()) {
                fields["sessionName"] = cached.toStdString();
            }
        }
        if (!fields.contains("projectName")) {
            if (const QString cached = sessions_.project_name(session_id); !cached.isEmpty()) {
                fields["projectName"] = cached.toStdString();
            }
        }
    }
    return fields;
}

const Json* LinkDialogue::last_tool_record(const QString& agent_key) const {
    const auto it = tool_records_.find(agent_key);
    return it == tool_records_.end() ? nullptr : &it->second;
}

}  // namespace pet::agent_link
