#include "pet/agent_link/model_access_tracker.h"

#include <algorithm>
#include <array>
#include <regex>
#include <string_view>

#include "pet/agent_link/compact_json.h"
#include "pet/base/text_chars.h"

namespace pet::agent_link {
using json::Json;

namespace {

constexpr std::array<std::string_view, 4> MODEL_ACCESS_CODES = {
    "429", "RATE_LIMIT", "TOO_MANY_REQUESTS", "RESOURCE_EXHAUSTED"};
constexpr std::array<std::string_view, 13> CONNECTION_CODES = {
    "EPIPE",           "TIMEOUT",         "EAI_AGAIN",       "ETIMEDOUT",    "ECONNRESET",
    "ENETUNREACH",     "ECONNABORTED",    "ECONNREFUSED",    "EHOSTUNREACH", "NETWORK_ERROR",
    "ESOCKETTIMEDOUT", "REQUEST_TIMEOUT", "UPSTREAM_TIMEOUT"};
constexpr std::array<std::string_view, 6> ALWAYS_ENDS = {
    "turn/end", "turn/start", "tool/call", "agent/status", "assistant/chunk", "assistant/message"};
constexpr std::array<std::string_view, 3> ERROR_EVENTS = {"agent/request-error", "error",
                                                          "llm_error"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

const std::regex& rate_limit_pattern() {
    static const std::regex pattern(R"(\b429\b|rate[ -]?limit|too many requests)",
                                    std::regex::icase);
    return pattern;
}

const std::regex& connection_pattern() {
    static const std::regex pattern(
        R"(\btimed?\s?out\b|timed out before|connection (reset|refused|aborted|closed|reset by peer)|network (error|unreachable|is unreachable)|socket hang up|eai_again|read ?ec 0|econnreset|etimedout)",
        std::regex::icase);
    return pattern;
}

std::string text_member(const Json& object, std::string_view key) {
    const Json* value = json::member(object, key);
    return value ? field_text(*value) : std::string();
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A tool result fails only when it says so.
bool tool_result_succeeded(const Json& data) {
    const Json* ok = json::member(data, "ok");
    if (!ok) {
        return true;
    }
    if (ok->is_boolean()) {
        return ok->get<bool>();
    }
    if (ok->is_number()) {
        return ok->get<double>() != 0.0;
    }
    if (ok->is_string()) {
        const auto& word = ok->get_ref<const std::string&>();
        return word != "false" && word != "error";
    }
    return true;
}

}  // namespace

bool ModelAccessTracker::is_model_access(const agent_event_normalizer::SemanticEvent& event) {
    const Json& data = event.data;
    const Json* failure = json::member(data, "failure");
    const Json& source = failure && failure->is_object() ? *failure : data;
    std::string code = text_member(source, "code");
    if (code.empty()) {
        code = text_member(data, "errorCode");
    }
    code = upper(text::trimmed(code));
    std::string message = text_member(source, "message");
    if (message.empty()) {
        message = text_member(data, "errorMessage");
    }
    return one_of(MODEL_ACCESS_CODES, code) || std::regex_search(message, rate_limit_pattern()) ||
           one_of(CONNECTION_CODES, code) || std::regex_search(message, connection_pattern());
}

std::optional<Json> ModelAccessTracker::consume(
    const agent_event_normalizer::SemanticEvent& event) {
    if (event.session_id.empty()) {
        return std::nullopt;
    }
    const Key key{event.source, event.session_id};
    const std::string name = lower(event.event);
    if (name == "llm/retry" && is_model_access(event)) {
        RetryStreak& streak = touch(key);
        ++streak.count;
        if (std::string provider = text_member(event.data, "provider"); !provider.empty()) {
            streak.provider = std::move(provider);
        }
        if (std::string model = text_member(event.data, "model"); !model.empty()) {
            streak.model = std::move(model);
        }
        Json report = Json::object();
        report["sessionId"] = event.session_id;
        report["consecutiveRetryCount"] = streak.count;
        report["provider"] = streak.provider;
        report["model"] = streak.model;
        return report;
    }
    const bool ends = one_of(ALWAYS_ENDS, name) ||
                      (name == "tool/result" && tool_result_succeeded(event.data)) ||
                      (one_of(ERROR_EVENTS, name) && !is_model_access(event));
    if (ends) {
        erase(key);
    }
    return std::nullopt;
}

void ModelAccessTracker::clear() {
    streaks_.clear();
    order_.clear();
}

RetryStreak& ModelAccessTracker::touch(const Key& key) {
    if (const auto found = streaks_.find(key); found != streaks_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
    }
    if (streaks_.size() >= MAX_STREAKS) {
        streaks_.erase(order_.back().first);
        order_.pop_back();
    }
    order_.emplace_front(key, RetryStreak{});
    streaks_.emplace(key, order_.begin());
    return order_.front().second;
}

void ModelAccessTracker::erase(const Key& key) {
    if (const auto found = streaks_.find(key); found != streaks_.end()) {
        order_.erase(found->second);
        streaks_.erase(found);
    }
}

}  // namespace pet::agent_link
