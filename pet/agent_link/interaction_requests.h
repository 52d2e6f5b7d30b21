// The requests an agent waits on, turned into the alert text and the
// identities the pending table keeps: approvals, questions and plug-in run
// requests. Only a request with an identity is returned, because only such
// a request can be closed by its resolution frame.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "pet/agent_link/link_phrase_port.h"
#include "pet/agent_link/pending_interactions.h"
#include "pet/base/json_dialect.h"

namespace pet::agent_link {

// What the manager knows around a request record.
struct RequestContext {
    QString agent;                                  // the agent key
    QString name;                                   // its display name (a custom agent's key)
    WriterOwner owner;                              // the record's writer
    QString prefix;                                 // session_prefix of the record's session
    json::Json conditional = json::Json::object();  // the record's session fields
    LinkSay say;
    // The label of a lower-cased tool name, nothing when it has none.
    std::function<std::optional<QString>(const QString& tool)> tool_label;
};

// The session's display name and " · " unless the name is only the
// default one made from the id (no cached metadata); empty without session.
QString session_prefix(const QString& session_id, const QString& display_name);

std::optional<InteractionRequest> approval_request(const RequestContext& context,
                                                   const json::Json& payload);
std::optional<InteractionRequest> question_request(const RequestContext& context,
                                                   const json::Json& payload);
std::optional<InteractionRequest> zuzazo_request(const RequestContext& context,
                                                 const json::Json& record);

// One compact line: the bubble folds line breaks and a sticky bubble
// shows only its first page, so options are joined inline.
QString question_text(const LinkSay& say, const QString& agent, const QString& name,
                      const json::Json& questions, const QString& prefix,
                      const json::Json& conditional);
bool questions_all_have_options(const json::Json& questions);
// A custom or preset phrase must not lose the way to answer.
QString with_kyv_input_hint(const QString& text);

}  // namespace pet::agent_link
