// What the agent link says: every text through the phrase picker in the
// user's dialogue style, with the agent's own latest record as template
// values, the thinking line with its older custom settings, and the small
// cache of host session names. GUI thread.
#pragma once

#include <QString>

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/phrases/phrase_picker.h"

namespace pet {
class ConfigView;
}

namespace pet::agent_link {

class SessionMetaCache {
  public:
    static constexpr std::size_t MAX_ENTRIES = 256;
    // An object with a non-empty `sessionId`; anything else is ignored.
    void remember(const json::Json& record);
    // "project · session", the session, the agent name, or "KYV · " and the
    // id's first 8 characters.
    QString display_name(const QString& session_id) const;
    // The cached session name (trimmed), or empty.
    QString session_name(const QString& session_id) const;
    QString project_name(const QString& session_id) const;

  private:
    struct Meta {
        QString session_name;
        QString project_name;
        QString agent_name;
    };
    std::map<QString, Meta> entries_;
    std::deque<QString> order_;  // by first insertion
};

class LinkDialogue {
  public:
    explicit LinkDialogue(const ConfigView& cfg) : cfg_(cfg) {}

    // A monitor's raw record: kept, with the agent's key and name, as that
    // agent's latest record (and its latest tool record when it names one).
    void remember_record(const QString& agent_key, const QString& agent_name,
                         const json::Json& record);
    // The text of a phrase event. Routed by `agent_key`, the template sees
    // that agent's own latest record; unrouted (public) events see the
    // latest record of any agent. Explicit values win; the fallback is
    // shown as given.
    QString say(std::string_view key, const QString& fallback, const QString& agent_key,
                const json::Json& values);
    QString thinking_text(const QString& agent_key, const QString& name);
    // The non-blank session fields of a record for templates.
    json::Json session_conditional(const json::Json& record) const;
    // The agent's latest record naming a tool; null when none.
    const json::Json* last_tool_record(const QString& agent_key) const;

    SessionMetaCache& sessions() { return sessions_; }

  private:
    const ConfigView& cfg_;
    phrases::PhrasePicker picker_;
    std::map<QString, json::Json> contexts_;
    json::Json latest_ = json::Json::object();
    std::map<QString, json::Json> tool_records_;
    SessionMetaCache sessions_;
};

}  // namespace pet::agent_link
