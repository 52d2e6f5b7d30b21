// Link states of raw lines: the words the pet animates by, from an event
// name, a Cursor transcript line or an OpenCode event row. The empty text
// means the line says nothing about the state; unknown events are never
// taken for "working".
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::agent_link {

inline constexpr std::array<std::string_view, 6> VALID_STATES = {
    "idle", "error", "working", "sleeping", "thinking", "attention"};

bool is_valid_state(std::string_view state);

// A valid explicit state as it is, else the state of the event name (exact
// case), else empty.
std::string normalize_event_state(std::string_view event_name,
                                  std::string_view explicit_state = {});

std::string cursor_line_state(const json::Json& line);
std::string cursor_line_tool(const json::Json& line);

// `data_raw` is the row's JSON text; a value that is not text reads as an
// empty object.
std::string opencode_event_state(std::string_view event_type, const json::Json& data_raw);
std::string opencode_event_tool(std::string_view event_type, const json::Json& data_raw);

// A run request needs approval only when it says so with the boolean true:
// the payload's word first, the record's own when the payload has none.
bool zuzazo_requires_approval(const json::Json& record);

}  // namespace pet::agent_link
