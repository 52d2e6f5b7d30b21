// The searches and page reads of the web research loop: four engines behind
// one call (Baidu and DuckDuckGo read their result pages and stand in for
// each other; Bocha and Tavily are keyed APIs), a reader that turns a page
// into plain text, and the text in which results reach the model. Every
// call blocks its thread (never the GUI thread) and fails with a text meant
// for the model and the user.
#pragma once

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QtCore/QtGlobal>

#include "pet/chat/chat_settings.h"

namespace pet::chat {

class ResponseHolder;

struct SearchResult {
    std::string title;
    std::string url;
    std::string snippet;
    bool operator==(const SearchResult&) const = default;
};

// A failure whose text is shown to the model and the user as it is.
class WebSearchError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ENGINE_LABELS = {{
    {"baidu", "百度（免 Key）"},
    {"duckduckgo", "DuckDuckGo（免 Key）"},
    {"bocha", "博查 Bocha（需 API Key）"},
    {"tavily", "Tavily（需 API Key）"},
}};

// The label of an engine id; the id itself when it has none.
std::string engine_label(std::string_view engine);

// The keyless engine tried when the other keyless one fails; empty for the
// keyed engines.
std::string_view free_fallback(std::string_view engine);

inline constexpr const char* CAPTCHA_HINT =
    "，请稍后再试；需要稳定联网可在 AI 设置里改用博查 / Tavily";
// No response is read beyond this.
inline constexpr qsizetype MAX_PAGE_BYTES = 2097152;
inline constexpr const char* HTML_ACCEPT =
    "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// What lets another thread stop a search or page read at once: the flag is
// watched while a request waits, and every response opened goes into the
// holder, whose `close_all` ends a blocked read.
struct WebRequestControl {
    const std::atomic<bool>* cancel = nullptr;
    ResponseHolder* holder = nullptr;
};

// Searches with the settings' engine (its keyless partner as fallback) and
// gives at most `max_results` results. The keyed engines take the key from
// `settings.api_key`, which the caller resolves from the credential store
// first (`WebSearchSettings::resolve_api_key`), as it does for a provider
// entry's key. Throws WebSearchError.
std::vector<SearchResult> search(const std::string& query, const WebSearchSettings& settings,
                                 double timeout = 15.0, bool verify_ssl = true,
                                 const WebRequestControl& control = {});

// One engine alone, no fallback; `limit` already clamped. Throws
// WebSearchError.
std::vector<SearchResult> search_engine(std::string_view engine, const std::string& query,
                                        int limit, const std::string& api_key, double timeout,
                                        bool verify_ssl, const WebRequestControl& control = {});

// The page at `url` (http or https; public addresses only, see
// page_address_policy.h) as plain text, cut to `max_chars` characters.
// Throws WebSearchError.
std::string fetch_page_text(const std::string& url, double timeout = 15.0, bool verify_ssl = true,
                            int max_chars = 5000, const WebRequestControl& control = {});

// The text handed to the model for the results of `query`.
std::string format_results(const std::string& query, const std::vector<SearchResult>& results);

}  // namespace pet::chat
