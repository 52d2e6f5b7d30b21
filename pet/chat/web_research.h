// The web research loop that runs before an answer when web search is on:
// a short planning conversation, without thinking, in which the model may
// call `web_search` and `fetch_url`; the pet runs each call itself, reports
// every step as a status line and gathers the useful results as notes for
// the answer's system message. It is a conversation of its own because a
// thinking model given tools on the answer request wants the reasoning of
// every earlier turn back, which the history does not carry.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_settings.h"
#include "pet/chat/research_tools.h"

namespace pet::chat {

class OpenAICompatibleProvider;
class ResponseHolder;

inline constexpr int MAX_RESEARCH_ROUNDS = 3;
inline constexpr std::size_t MAX_CALLS_PER_ROUND = 4;
inline constexpr qsizetype MAX_NOTES_CHARS = 24000;
// Each search and page read waits the entry's time-out, within these bounds.
inline constexpr double TOOL_TIMEOUT_MIN_S = 5.0;
inline constexpr double TOOL_TIMEOUT_MAX_S = 20.0;

inline constexpr const char* NOTES_SEPARATOR = "\n\n---\n\n";

using StatusSink = std::function<void(const std::string& line)>;

struct ToolRun {
    std::string result;  // for the model, failures too
    bool succeeded = false;
    std::vector<std::string> status_lines;
};

// Runs the named tool with its parsed arguments (an object, or null when
// they were unusable); each status line also goes to `status` as it comes.
// A name that was not offered in this request (with `fetch_pages` off,
// "fetch_url") runs nothing.
ToolRun run_tool(const std::string& name, const pet::json::Json& arguments,
                 const WebSearchSettings& settings, const ResearchTools& tools,
                 const ToolCallContext& context, const StatusSink& status = {});

// Researches the request messages with the planner of `config` through
// `planner`, sending status lines to `status`; gives the notes, empty when
// there are none or when the flag was set.
std::string research(const pet::json::Json& messages, const ProviderConfig& config,
                     const WebSearchSettings& settings, const std::atomic<bool>& cancel,
                     ResponseHolder* holder, const OpenAICompatibleProvider& planner,
                     const ResearchTools& tools, const StatusSink& status);

}  // namespace pet::chat
