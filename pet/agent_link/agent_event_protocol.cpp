#include "pet/agent_link/agent_event_protocol.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <unordered_set>

#include "pet/agent_link/compact_json.h"
#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/text_chars.h"

namespace pet::agent_event_protocol {
namespace {

constexpr std::array<std::string_view, 23> ENVELOPE_KEYS = {
    "ts",           "timestamp",   "schema",       "source",    "agent",      "agentName",
    "agent_name",   "event",       "type",         "turn",      "step",       "sessionId",
    "session_id",   "sessionName", "session_name", "projectId", "project_id", "projectName",
    "project_name", "callId",      "call_id",      "requestId", "request_id"};

bool is_envelope_key(std::string_view key) {
    for (const auto name : ENVELOPE_KEYS) {
        if (name == key) {
            return true;
        }
    }
    return false;
}

// The first key present with a non-null value.
const Json* first_present(const Json& record, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        const Json* value = json::member(record, key);
        if (value && !value->is_null()) {
            return value;
        }
    }
    return nullptr;
}

std::string text_of(const Json& record, std::initializer_list<std::string_view> keys) {
    const Json* value = first_present(record, keys);
    return value ? agent_link::field_text(*value) : std::string();
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double timestamp_of(const Json& record) {
    const Json* value = first_present(record, {"ts", "timestamp"});
    if (value) {
        const auto number = config::number_from_value(*value);
        if (number && std::isfinite(*number)) {
            return *number;
        }
    }
    return now_seconds();
}

Json payload_of(const Json& record) {
    if (const Json* data = json::member(record, "data"); data && data->is_object()) {
        return *data;
    }
    Json payload = Json::object();
    for (const auto& [key, value] : record.items()) {
        if (!is_envelope_key(key)) {
            payload[key] = value;
        }
    }
    return payload;
}

}  // namespace

bool is_semantic_key(std::string_view key) {
    static const std::unordered_set<std::string> names = {"ok",
                                                          "code",
                                                          "kind",
                                                          "name",
                                                          "tool",
                                                          "type",
                                                          "agent",
                                                          "count",
                                                          "event",
                                                          "model",
                                                          "phase",
                                                          "retry",
                                                          "rpcid",
                                                          "state",
                                                          "action",
                                                          "callid",
                                                          "rpc_id",
                                                          "status",
                                                          "agentid",
                                                          "call_id",
                                                          "failure",
                                                          "message",
                                                          "outcome",
                                                          "retries",
                                                          "timeout",
                                                          "agent_id",
                                                          "decision",
                                                          "provider",
                                                          "toolname",
                                                          "agent_key",
                                                          "errorcode",
                                                          "errorkind",
                                                          "errortext",
                                                          "operation",
                                                          "projectid",
                                                          "requestid",
                                                          "sessionid",
                                                          "approvalid",
                                                          "project_id",
                                                          "request_id",
                                                          "session_id",
                                                          "approval_id",
                                                          "failuretype",
                                                          "projectname",
                                                          "sessionname",
                                                          "errormessage",
                                                          "questionrpcid",
                                                          "evidencestatus",
                                                          "retryexhausted",
                                                          "consecutiveretrycount"};
    bool ascii = true;
    for (const char c : key) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (!ascii) {
        // Unicode case and blank rules: a few non-ASCII letters lower-case
        // to ASCII ones.
        return names.contains(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))
                                  .trimmed()
                                  .toLower()
                                  .toStdString());
    }
    std::string word(text::trimmed(key));
    for (char& c : word) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return names.contains(word);
}

std::size_t encoded_size(const Json& value) {
    return agent_link::compact_json(value).size();
}

AgentEvent parse_agent_event(const Json& input, const std::string& source_hint,
                             const std::string& agent_name_hint) {
    static const Json empty = Json::object();
    const Json& record = input.is_object() ? input : empty;

    AgentEvent event;
    std::string schema = text_of(record, {"schema"});
    if (schema.empty()) {
        schema = std::string(SCHEMA);
    }
    bool known = false;
    for (const auto name : KNOWN_SCHEMAS) {
        known = known || name == schema;
    }
    if (!known) {
        log::warning("未知 Agent 事件 schema 版本，已拒收: " + schema);
        throw std::invalid_argument("unsupported agent event schema: " + schema);
    }
    event.schema = schema;

    event.source = text_of(record, {"source", "agent"});
    if (event.source.empty()) {
        event.source = source_hint;
    }
    if (first_present(record, {"agentName", "agent_name"})) {
        event.agent_name = text_of(record, {"agentName", "agent_name"});
        if (event.agent_name.empty()) {
            event.agent_name = event.source;
        }
    } else {
        event.agent_name = agent_name_hint.empty() ? event.source : agent_name_hint;
    }
    event.session_id = text_of(record, {"sessionId", "session_id"});
    event.project_id = text_of(record, {"projectId", "project_id"});
    event.project_name = text_of(record, {"projectName", "project_name"});
    event.session_name = text_of(record, {"sessionName", "session_name"});
    event.event = text_of(record, {"event", "type"});
    if (event.event.empty() && record.contains("state")) {
        event.event = "AgentStatus";
    }
    event.timestamp = timestamp_of(record);
    if (const Json* turn = json::member(record, "turn")) {
        event.turn = *turn;
    }
    if (const Json* step = json::member(record, "step")) {
        event.step = *step;
    }
    event.data = bounded_data(payload_of(record));
    event.call_id = text_of(record, {"callId", "call_id"});
    event.request_id = text_of(record, {"requestId", "request_id"});
    return event;
}

}  // namespace pet::agent_event_protocol
