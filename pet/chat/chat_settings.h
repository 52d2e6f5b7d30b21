// The chat engine's settings records: one provider entry, the shared web
// search settings and the whole `chat` configuration group. Reading never
// fails: a missing, mistyped or out-of-range value falls back to its
// default or is clamped.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::chat {

using pet::json::Json;

inline constexpr std::array<std::string_view, 3> THINKING_MODES = {"auto", "enabled", "disabled"};
inline constexpr std::array<std::string_view, 3> REASONING_EFFORTS = {"low", "high", "max"};
inline constexpr std::array<std::string_view, 4> WEB_SEARCH_ENGINES = {"baidu", "duckduckgo",
                                                                       "bocha", "tavily"};
// The engines that need an API key.
inline constexpr std::array<std::string_view, 2> WEB_SEARCH_KEYED_ENGINES = {"bocha", "tavily"};

class SecretStore;

// The one web-search setting of all providers.
struct WebSearchSettings {
    bool enabled = false;
    std::string engine = "baidu";
    std::string api_key_ref = "websearch/api";
    std::string api_key;  // memory only
    int max_results = 5;  // 1..10
    bool fetch_pages = true;

    static WebSearchSettings from_dict(const Json& value);
    Json to_dict(bool include_secrets = true) const;
    // The credential under `api_key_ref`, else the in-memory key.
    std::string resolve_api_key(SecretStore& store) const;
};

// One chat service entry, stored under its id in `chat.providers`.
struct ProviderConfig {
    std::string provider_id;
    std::string name;
    std::string base_url;
    std::string chat_path;
    std::string model;
    std::string api_key_ref;
    std::string api_key;  // memory only
    double timeout = 60.0;
    double temperature = 0.7;
    long long max_tokens = 2048;
    std::string vision_model;
    bool vision_same_as_chat = true;
    std::string vision_base_url;
    std::string vision_api_key_ref;
    std::string vision_api_key;  // memory only
    bool verify_ssl = true;
    std::string thinking = "auto";
    std::string reasoning_effort = "high";
    // The settings' shared record, attached at run time; never stored.
    const WebSearchSettings* web_search = nullptr;

    // An entry with every field at its record default.
    explicit ProviderConfig(std::string id = "openai-main");

    // Reads an entry of the `providers` object (any value; not an object
    // counts as empty).
    static ProviderConfig from_dict(const std::string& provider_id, const Json& value);
    // Fields name..reasoning_effort in order; without secrets, no
    // `api_key` and no `vision_api_key`.
    Json to_dict(bool include_secrets = true) const;
};

// The whole `chat` group.
class ChatSettings {
  public:
    bool enabled = true;
    std::string active_provider = "openai-main";
    std::string default_system_prompt;
    long long history_message_limit = 40;   // at least 1
    long long history_char_limit = 24000;   // at least 100
    std::vector<ProviderConfig> providers;  // in document order, never empty after reading
    WebSearchSettings web_search;

    // The default settings: one entry "openai-main" at its record defaults.
    ChatSettings();
    ChatSettings(const ChatSettings& other);
    ChatSettings& operator=(const ChatSettings& other);
    ChatSettings(ChatSettings&& other) noexcept;
    ChatSettings& operator=(ChatSettings&& other) noexcept;

    static ChatSettings from_dict(const Json& value);
    Json to_dict(bool include_secrets = true) const;

    // The entry with that id, or nullptr.
    ProviderConfig* provider(std::string_view id);
    const ProviderConfig* provider(std::string_view id) const;

    // The active entry itself (not a copy), with the web-search settings
    // attached.
    ProviderConfig& active_config();

    // Points every entry's `web_search` at this object's record.
    void attach_runtime();
};

}  // namespace pet::chat
