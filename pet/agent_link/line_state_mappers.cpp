#include "pet/agent_link/line_state_mappers.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "pet/agent_link/compact_json.h"
#include "pet/base/text_chars.h"

namespace pet::agent_link {
namespace {

using json::Json;

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> DEFAULT_EVENT_STATE_MAP = {{
    {"SessionStart", "idle"},
    {"SessionEnd", "idle"},
    {"UserPromptSubmit", "thinking"},
    {"thinking", "thinking"},
    {"PreToolUse", "working"},
    {"PostToolUse", "working"},
    {"PostToolUseFailure", "error"},
    {"Stop", "attention"},
    {"StopFailure", "error"},
    {"SubagentStop", "attention"},
    {"error", "error"},
    {"idle", "idle"},
}};

std::string text_at(const Json& object, std::string_view key) {
    const Json* value = json::member(object, key);
    return value ? field_text(*value) : std::string();
}

std::string lowered(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

const Json& object_or_empty(const Json* value) {
    static const Json empty = Json::object();
    return value && value->is_object() ? *value : empty;
}

std::optional<Json> parsed_row(const Json& data_raw) {
    if (!data_raw.is_string()) {
        return Json::object();
    }
    try {
        Json parsed = json::parse(data_raw.get_ref<const std::string&>());
        if (parsed.is_object()) {
            return parsed;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The first "tool_use" block of a transcript line's content: the
// message's content when the message is an object, else the message
// itself; only a list of blocks is searched.
const Json* first_tool_use(const Json& line) {
    const Json* message = json::member(line, "message");
    const Json* content =
        message && message->is_object() ? json::member(*message, "content") : message;
    if (!content || !content->is_array()) {
        return nullptr;
    }
    for (const Json& block : *content) {
        if (text_at(block, "type") == "tool_use") {
            return &block;
        }
    }
    return nullptr;
}

}  // namespace

bool is_valid_state(std::string_view state) {
    return std::find(VALID_STATES.begin(), VALID_STATES.end(), state) != VALID_STATES.end();
}

std::string normalize_event_state(std::string_view event_name, std::string_view explicit_state) {
    if (!explicit_state.empty() && is_valid_state(explicit_state)) {
        return std::string(explicit_state);
    }
    for (const auto& [name, state] : DEFAULT_EVENT_STATE_MAP) {
        if (name == event_name) {
            return std::string(state);
        }
    }
    return {};
}

std::string cursor_line_state(const Json& line) {
    const std::string state = text_at(line, "state");
    if (!state.empty()) {
        return is_valid_state(state) ? state : std::string();
    }
    const std::string role = lowered(text_at(line, "role"));
    if (role == "user") {
        return "thinking";
    }
    if (role == "assistant") {
        return first_tool_use(line) ? "working" : "idle";
    }
    std::string name = text_at(line, "type");
    if (name.empty()) {
        name = text_at(line, "event");
    }
    return normalize_event_state(name);
}

std::string cursor_line_tool(const Json& line) {
    if (lowered(text_at(line, "role")) != "assistant") {
        return {};
    }
    const Json* block = first_tool_use(line);
    return block ? text::trimmed(text_at(*block, "name")) : std::string();
}

std::string opencode_event_state(std::string_view event_type, const Json& data_raw) {
    const auto row = parsed_row(data_raw);
    if (!row) {
        return {};
    }
    if (event_type.starts_with("message.updated")) {
        return text_at(object_or_empty(json::member(*row, "info")), "role") == "user" ? "thinking"
                                                                                      : "";
    }
    if (event_type.starts_with("message.part.updated")) {
        const Json& part = object_or_empty(json::member(*row, "part"));
        const std::string type = text_at(part, "type");
        if (type == "step-start") {
            return "working";
        }
        if (type == "reasoning") {
            return "thinking";
        }
        if (type == "step-finish") {
            // The model paused for tool results: the turn goes on.
            return text_at(part, "reason") == "tool-calls" ? "" : "idle";
        }
        return {};
    }
    if (event_type.starts_with("session.created")) {
        return "idle";
    }
    return {};
}

std::string opencode_event_tool(std::string_view event_type, const Json& data_raw) {
    if (!event_type.starts_with("message.part.updated")) {
        return {};
    }
    const auto row = parsed_row(data_raw);
    if (!row) {
        return {};
    }
    const Json& part = object_or_empty(json::member(*row, "part"));
    return text_at(part, "type") == "tool" ? text::trimmed(text_at(part, "tool")) : std::string();
}

bool zuzazo_requires_approval(const Json& record) {
    const Json& payload = object_or_empty(json::member(record, "payload"));
    if (const Json* word = json::member(payload, "requiresApproval")) {
        return word->is_boolean() && word->get<bool>();
    }
    const Json* own = json::member(record, "requiresApproval");
    return own && own->is_boolean() && own->get<bool>();
}

}  // namespace pet::agent_link
