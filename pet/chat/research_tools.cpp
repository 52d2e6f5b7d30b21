#include "pet/chat/research_tools.h"

namespace pet::chat {

namespace {

// Characters of a page handed to the model.
constexpr int FETCH_MAX_CHARS = 5000;

}  // namespace

ResearchTools web_research_tools() {
    ResearchTools tools;
    tools.search = [](const std::string& query, const WebSearchSettings& settings,
                      const ToolCallContext& context) {
        return search(query, settings, context.timeout_s, context.verify_ssl, context.control);
    };
    tools.fetch_page_text = [](const std::string& url, const ToolCallContext& context) {
        return fetch_page_text(url, context.timeout_s, context.verify_ssl, FETCH_MAX_CHARS,
                               context.control);
    };
    return tools;
}

}  // namespace pet::chat
