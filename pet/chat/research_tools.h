// The two tools the research loop runs for the planner, as a small
// injectable pair: the program uses the search engines and the page
// reader; tests put fakes in their place.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pet/chat/chat_settings.h"
#include "pet/chat/web_search.h"

namespace pet::chat {

// What every tool call runs under: the clamped time-out, the entry's
// certificate setting and the chat request's stop.
struct ToolCallContext {
    double timeout_s = 15.0;
    bool verify_ssl = true;
    WebRequestControl control;
};

struct ResearchTools {
    // Throws WebSearchError.
    std::function<std::vector<SearchResult>(const std::string& query,
                                            const WebSearchSettings& settings,
                                            const ToolCallContext& context)>
        search;
    // The page as plain text. Throws WebSearchError.
    std::function<std::string(const std::string& url, const ToolCallContext& context)>
        fetch_page_text;
};

// The search engines and the page reader.
ResearchTools web_research_tools();

}  // namespace pet::chat
