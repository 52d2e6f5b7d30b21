// The one record every agent channel is lifted into, whatever its writer
// calls the fields, with a payload bounded in size that never shortens a
// field control flow depends on (a verdict, an error code, an identity).
// Not the monitors' small state/tool carrier (agent_link_event.h), which
// shares the name.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::agent_event_protocol {

using Json = json::Json;

inline constexpr std::string_view SCHEMA = "agent-event/v1";
inline constexpr std::array<std::string_view, 1> KNOWN_SCHEMAS = {SCHEMA};
inline constexpr std::size_t MAX_DATA_BYTES = 16384;
inline constexpr std::size_t MAX_STRING_CHARS = 2000;
inline constexpr std::size_t MIN_CONTENT_STRING_CHARS = 64;
inline constexpr std::size_t DEFAULT_ITEM_LIMIT = 128;
inline constexpr std::size_t MIN_CONTENT_ITEMS = 8;
inline constexpr int MAX_CONTENT_DEPTH = 5;
inline constexpr int MAX_SEMANTIC_DEPTH = 12;
inline constexpr std::size_t MAX_CONTENT_KEY_CHARS = 120;

// A payload whose semantic part cannot fit, or nests too deep to keep
// whole: a caller that rejects invalid values rejects both.
class EventPayloadTooLarge : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

struct AgentEvent {
    std::string schema{SCHEMA};
    double timestamp = 0.0;  // seconds since the Unix epoch
    std::string source;
    std::string agent_name;
    std::string project_id;
    std::string project_name;
    std::string session_id;
    std::string session_name;
    Json turn;  // as received; null when the record has none
    Json step;
    std::string event;  // as written, case kept
    Json data = Json::object();
    std::string call_id;
    std::string request_id;
};

// Whether a key names a field to keep whole: its trimmed, lower-cased text
// is one of the semantic names (so "errorMessage" and " ok " are).
bool is_semantic_key(std::string_view key);

// Lifts one decoded record. Anything but an object reads as an empty one.
// Throws std::invalid_argument for an unknown schema and
// EventPayloadTooLarge when the semantic fields cannot fit.
AgentEvent parse_agent_event(const Json& record, const std::string& source_hint = {},
                             const std::string& agent_name_hint = {});

// The bounded copy of a payload (an empty object for anything but an
// object). Throws EventPayloadTooLarge.
Json bounded_data(const Json& value);

// Byte size of a value's compact JSON text.
std::size_t encoded_size(const Json& value);

}  // namespace pet::agent_event_protocol
