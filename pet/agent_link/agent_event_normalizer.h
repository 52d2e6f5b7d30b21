// Agents name one happening many ways ("tool/call", "exec_command_begin",
// "mcp_tool_call_begin"); the normalizer maps one agent event record to at
// most one event of a small closed set of kinds, so that the presentation
// reasons about kinds, not writers' names.
#pragma once

#include <memory>
#include <string>

#include "pet/agent_link/agent_event_protocol.h"

namespace pet::agent_event_normalizer {

using agent_event_protocol::Json;

enum class SemanticKind {
    Lifecycle,
    Reasoning,
    ToolCall,
    Action,
    ToolResult,
    Evidence,
    Retry,
    Error,
    Approval,
    Question,
    UserAction,
    InteractionResolved,
};

struct SemanticEvent {
    virtual ~SemanticEvent() = default;
    virtual SemanticKind semantic_kind() const = 0;

    std::string source;
    std::string agent_name;
    std::string session_id;
    Json step;                   // null: no value
    Json data = Json::object();  // the record's bounded payload
    std::string event;           // lower-cased; "agentstatus" reads "agent/status"
};

struct LifecycleEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::Lifecycle; }
};

struct ReasoningEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::Reasoning; }
    std::string summary;
    bool delta = false;
};

struct ToolCallEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::ToolCall; }
    std::string tool;
    std::string target;
    std::string action_class;  // "ACTION", "EXPLORATION" or "OTHER"
};

// A tool call whose class is "ACTION".
struct ActionEvent : ToolCallEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::Action; }
};

struct ToolResultEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::ToolResult; }
    std::string tool;
    bool ok = true;
    std::string target;
};

struct EvidenceEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::Evidence; }
    std::string tool;
    std::string target;
    std::string status;
};

struct RetryEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::Retry; }
    std::string code;
    std::string message;
    Json retry;  // as received; null: no value
};

struct ErrorEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::Error; }
    std::string code;
    std::string message;
};

struct ApprovalEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::Approval; }
    std::string status;
};

struct QuestionEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::Question; }
    std::string status;
};

struct UserActionEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::UserAction; }
    std::string action;
};

struct InteractionResolvedEvent : SemanticEvent {
    SemanticKind semantic_kind() const override { return SemanticKind::InteractionResolved; }
    std::string kind;  // "approval", "question" or what the record says
    std::string request_id;
    std::string rpc_id;
    std::string approval_id;
    std::string call_id;
    std::string outcome;
};

using SemanticEventPtr = std::shared_ptr<const SemanticEvent>;

// The semantic event of a record, or null when its name matches no rule.
SemanticEventPtr normalize_event(const agent_event_protocol::AgentEvent& record);

// The same for a raw object, parsed first with the hints; the parse's
// errors reach the caller.
SemanticEventPtr normalize_event(const Json& raw, const std::string& source_hint = {},
                                 const std::string& agent_name_hint = {});

// The identities a resolution is matched by: the payload's, falling back to
// the record's own fields where parsing lifted them out of the payload.
struct ResolvedIds {
    std::string request_id;
    std::string rpc_id;
    std::string approval_id;
    std::string call_id;
};
ResolvedIds resolved_ids(const agent_event_protocol::AgentEvent& record);

}  // namespace pet::agent_event_normalizer
