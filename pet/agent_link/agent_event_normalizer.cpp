#include "pet/agent_link/agent_event_normalizer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <string_view>

#include "pet/agent_link/compact_json.h"

namespace pet::agent_event_normalizer {
namespace {

using agent_event_protocol::AgentEvent;

constexpr std::size_t CUT_CHARS = 300;

template <std::size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), word) != names.end();
}

constexpr std::array<std::string_view, 11> LIFECYCLE = {
    "step/end",        "turn/end",           "step/start",  "turn/start",
    "session/created", "session/disposed",   "AgentStatus", "task_started",
    "task_complete",   "thread_rolled_back", "agent/status"};
constexpr std::array<std::string_view, 7> EXPLORATION = {
    "glob", "grep", "read", "search", "web_search", "web_search_begin", "exec_command_begin"};
constexpr std::array<std::string_view, 10> ACTION = {
    "npm test", "run", "bash", "edit", "pwsh", "patch", "shell", "write", "pytest", "playwright"};
constexpr std::array<std::string_view, 5> REASONING = {"assistant/chunk", "assistant/message",
                                                       "reasoning", "agent_reasoning",
                                                       "agent_reasoning_raw_content"};
constexpr std::array<std::string_view, 5> TOOL_CALL = {"tool/call", "tool-workflow/run-start",
                                                       "exec_command_begin", "mcp_tool_call_begin",
                                                       "command/run"};
constexpr std::array<std::string_view, 3> TOOL_RESULT = {"tool/result", "exec_command_end",
                                                         "mcp_tool_call_end"};
constexpr std::array<std::string_view, 4> FAILURE = {"execution/failed", "agent/request-error",
                                                     "error", "llm_error"};
constexpr std::array<std::string_view, 3> RESOLUTION = {"approval/decided", "approval/resolved",
                                                        "question/resolved"};

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

const Json* member_of(const Json& object, std::string_view key) {
    return json::member(object, key);
}

// First value present and not empty, zero, false or null, as text.
std::string first_non_empty(std::initializer_list<const Json*> values) {
    for (const Json* value : values) {
        if (value) {
            std::string text = agent_link::field_text(*value);
            if (!text.empty()) {
                return text;
            }
        }
    }
    return {};
}

std::string first_of(const Json& payload, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        if (const Json* value = member_of(payload, key)) {
            std::string text = agent_link::field_text(*value);
            if (!text.empty()) {
                return text;
            }
        }
    }
    return {};
}

std::string cut(const std::string& text) {
    return agent_link::first_code_points(text, CUT_CHARS);
}

template <typename Event>
std::shared_ptr<Event> base_of(const AgentEvent& record, const std::string& event_name) {
    auto event = std::make_shared<Event>();
    event->source = record.source;
    event->agent_name = record.agent_name;
    event->session_id = record.session_id;
    event->step = record.step;
    event->data = record.data;
    event->event = event_name;
    return event;
}

bool failed_result(const Json& payload) {
    const Json* ok = member_of(payload, "ok");
    if (!ok) {
        return false;
    }
    if (ok->is_boolean()) {
        return !ok->get<bool>();
    }
    if (ok->is_number()) {
        return ok->get<double>() == 0.0;
    }
    if (ok->is_string()) {
        const auto& text = ok->get_ref<const std::string&>();
        return text == "false" || text == "error";
    }
    return false;
}

std::shared_ptr<InteractionResolvedEvent> resolution(const AgentEvent& record,
                                                     const std::string& event_name) {
    auto event = base_of<InteractionResolvedEvent>(record, event_name);
    const ResolvedIds ids = resolved_ids(record);
    event->request_id = ids.request_id;
    event->rpc_id = ids.rpc_id;
    event->approval_id = ids.approval_id;
    event->call_id = ids.call_id;
    return event;
}

}  // namespace

ResolvedIds resolved_ids(const AgentEvent& record) {
    const Json& payload = record.data;
    ResolvedIds ids;
    ids.request_id = first_of(payload, {"requestId"});
    if (ids.request_id.empty()) {
        ids.request_id = record.request_id;
    }
    ids.rpc_id = first_of(payload, {"rpcId"});
    ids.approval_id = first_of(payload, {"approvalId"});
    ids.call_id = first_of(payload, {"callId"});
    if (ids.call_id.empty()) {
        ids.call_id = record.call_id;
    }
    return ids;
}

SemanticEventPtr normalize_event(const AgentEvent& record) {
    const std::string& raw_name = record.event;
    const std::string name = lowered(raw_name);
    const std::string event_name = name == "agentstatus" ? "agent/status" : name;
    const Json& payload = record.data;

    if (one_of(raw_name, LIFECYCLE) || one_of(name, LIFECYCLE)) {
        return base_of<LifecycleEvent>(record, event_name);
    }
    if (one_of(name, REASONING)) {
        auto event = base_of<ReasoningEvent>(record, event_name);
        event->summary = cut(first_of(payload, {"summary", "text", "content"}));
        event->delta = name.ends_with("chunk") || payload.contains("delta");
        return event;
    }
    if (one_of(name, TOOL_CALL)) {
        const std::string tool = first_of(payload, {"tool", "toolName", "name"});
        const std::string tool_lower = lowered(tool);
        std::string action_class = "OTHER";
        if (one_of(tool_lower, ACTION) || name == "command/run") {
            action_class = "ACTION";
        } else if (one_of(tool_lower, EXPLORATION) || one_of(name, EXPLORATION)) {
            action_class = "EXPLORATION";
        }
        std::shared_ptr<ToolCallEvent> event = action_class == "ACTION"
                                                   ? base_of<ActionEvent>(record, event_name)
                                                   : base_of<ToolCallEvent>(record, event_name);
        event->tool = tool;
        event->target = cut(first_of(payload, {"target", "filePath", "path", "query"}));
        event->action_class = action_class;
        return event;
    }
    if (one_of(name, TOOL_RESULT)) {
        const std::string tool = first_of(payload, {"tool", "toolName"});
        const std::string target = cut(first_of(payload, {"target", "path"}));
        if (failed_result(payload)) {
            auto event = base_of<ToolResultEvent>(record, event_name);
            event->ok = false;
            event->tool = tool;
            event->target = target;
            return event;
        }
        auto event = base_of<EvidenceEvent>(record, event_name);
        event->tool = tool;
        event->target = target;
        event->status = first_of(payload, {"evidenceStatus"});
        if (event->status.empty()) {
            event->status = "new";
        }
        return event;
    }
    if (name == "llm/retry") {
        auto event = base_of<RetryEvent>(record, event_name);
        const Json* failure = member_of(payload, "failure");
        const Json& source = failure && failure->is_object() ? *failure : payload;
        event->code = first_non_empty({member_of(source, "code"), member_of(payload, "errorCode")});
        event->message = cut(
            first_non_empty({member_of(source, "message"), member_of(payload, "errorMessage")}));
        if (const Json* retry = member_of(payload, "retry")) {
            event->retry = *retry;
        }
        return event;
    }
    if (one_of(name, FAILURE)) {
        auto event = base_of<ErrorEvent>(record, event_name);
        event->code = first_of(payload, {"errorCode", "code"});
        const Json* message = member_of(payload, "errorMessage");
        event->message = message ? cut(agent_link::field_text(*message)) : std::string();
        return event;
    }
    if (one_of(name, RESOLUTION)) {
        const bool question = name == "question/resolved";
        auto event = resolution(record, event_name);
        event->kind = question ? "question" : "approval";
        event->outcome = first_of(payload, {"outcome", "decision"});
        if (event->outcome.empty()) {
            event->outcome = question ? "answered" : "approved";
        }
        return event;
    }
    if (name == "interaction/resolved") {
        auto event = resolution(record, event_name);
        event->kind = first_of(payload, {"kind"});
        event->outcome = first_of(payload, {"outcome"});
        return event;
    }
    if (name.starts_with("approval/")) {
        auto event = base_of<ApprovalEvent>(record, event_name);
        event->status = name.substr(name.find('/') + 1);
        return event;
    }
    if (name.starts_with("question/")) {
        auto event = base_of<QuestionEvent>(record, event_name);
        event->status = name.substr(name.find('/') + 1);
        return event;
    }
    if (name == "user_action") {
        const Json* action_value = member_of(payload, "action");
        const std::string action =
            action_value ? agent_link::field_text(*action_value) : std::string();
        if (action.find("resolved") != std::string::npos ||
            action.find("decided") != std::string::npos) {
            auto event = resolution(record, event_name);
            event->kind = action.find("question") != std::string::npos ? "question" : "approval";
            event->outcome = first_of(payload, {"outcome", "decision"});
            return event;
        }
        auto event = base_of<UserActionEvent>(record, event_name);
        event->action = action;
        return event;
    }
    return nullptr;
}

SemanticEventPtr normalize_event(const Json& raw, const std::string& source_hint,
                                 const std::string& agent_name_hint) {
    return normalize_event(
        agent_event_protocol::parse_agent_event(raw, source_hint, agent_name_hint));
}

}  // namespace pet::agent_event_normalizer
