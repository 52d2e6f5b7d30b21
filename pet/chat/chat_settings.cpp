#include "pet/chat/chat_settings.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QtCore/QString>

#include "pet/base/config_value_rules.h"
#include "pet/chat/chat_defaults.h"
#include "pet/chat/secret_store.h"

namespace pet::chat {

namespace {

using pet::config::is_truthy;
using pet::config::value_as_text;

using pet::json::member;

// Absent or null gives the default; anything else its text.
std::string text_field(const Json& object, const char* name, std::string_view default_text) {
    const Json* value = member(object, name);
    return value == nullptr || value->is_null() ? std::string(default_text) : value_as_text(*value);
}

// Absent, null or empty gives the default.
std::string text_or_default(const Json& object, const char* name, std::string_view default_text) {
    std::string text = text_field(object, name, default_text);
    return text.empty() ? std::string(default_text) : text;
}

bool flag_field(const Json& object, const char* name, bool default_value) {
    const Json* value = member(object, name);
    return value == nullptr ? default_value : is_truthy(*value);
}

double number_field(const Json& object, const char* name, double default_value) {
    const Json* value = member(object, name);
    const std::optional<double> number =
        value ? pet::config::number_from_value(*value) : std::nullopt;
    return number && std::isfinite(*number) ? *number : default_value;
}

// Parsed through a floating value and truncated toward zero; the bounds
// are applied before the conversion so that it never overflows.
long long integer_field(const Json& object, const char* name, long long default_value,
                        double minimum, double maximum) {
    const double number = number_field(object, name, static_cast<double>(default_value));
    return static_cast<long long>(std::trunc(std::clamp(number, minimum, maximum)));
}

template <std::size_t N>
std::string choice_field(const Json& object, const char* name,
                         const std::array<std::string_view, N>& allowed,
                         std::string_view default_value) {
    const Json* value = member(object, name);
    if (value == nullptr) {
        return std::string(default_value);
    }
    const std::string word =
        QString::fromStdString(value_as_text(*value)).trimmed().toLower().toStdString();
    return std::find(allowed.begin(), allowed.end(), word) != allowed.end()
               ? word
               : std::string(default_value);
}

constexpr double LARGEST_COUNT = 1e15;  // far above any sensible limit

}  // namespace

// --- WebSearchSettings ---------------------------------------------------------

WebSearchSettings WebSearchSettings::from_dict(const Json& value) {
    WebSearchSettings settings;
    settings.enabled = flag_field(value, "enabled", false);
    settings.engine = choice_field(value, "engine", WEB_SEARCH_ENGINES, "baidu");
    settings.api_key_ref = text_or_default(value, "api_key_ref", DEFAULT_WEB_SEARCH_KEY_REF);
    settings.api_key = text_field(value, "api_key", "");
    settings.max_results = static_cast<int>(integer_field(value, "max_results", 5, 1, 10));
    settings.fetch_pages = flag_field(value, "fetch_pages", true);
    return settings;
}

Json WebSearchSettings::to_dict(bool include_secrets) const {
    Json group = Json::object();
    group["enabled"] = enabled;
    group["engine"] = engine;
    group["api_key_ref"] = api_key_ref;
    if (include_secrets) {
        group["api_key"] = api_key;
    }
    group["max_results"] = max_results;
    group["fetch_pages"] = fetch_pages;
    return group;
}

std::string WebSearchSettings::resolve_api_key(SecretStore& store) const {
    const std::string stored = store.get(api_key_ref);
    return stored.empty() ? api_key : stored;
}

// --- ProviderConfig ------------------------------------------------------------

ProviderConfig::ProviderConfig(std::string id)
    : provider_id(std::move(id)),
      name(DEFAULT_CHAT_PROVIDER_NAME),
      base_url(DEFAULT_CHAT_BASE_URL),
      chat_path(DEFAULT_CHAT_PATH),
      model(DEFAULT_CHAT_MODEL) {}

ProviderConfig ProviderConfig::from_dict(const std::string& provider_id, const Json& value) {
    const ProviderConfig defaults(provider_id);
    ProviderConfig entry(provider_id);
    entry.name = text_or_default(value, "name", provider_id);
    entry.base_url = text_field(value, "base_url", defaults.base_url);
    entry.chat_path = text_field(value, "chat_path", defaults.chat_path);
    entry.model = text_field(value, "model", defaults.model);
    entry.api_key_ref = text_or_default(value, "api_key_ref", "provider/" + provider_id);
    entry.api_key = text_field(value, "api_key", "");
    entry.timeout = std::max(1.0, number_field(value, "timeout", defaults.timeout));
    entry.temperature =
        std::clamp(number_field(value, "temperature", defaults.temperature), 0.0, 2.0);
    entry.max_tokens = integer_field(value, "max_tokens", defaults.max_tokens, 1, LARGEST_COUNT);
    entry.vision_model = text_field(value, "vision_model", "");
    entry.vision_same_as_chat = flag_field(value, "vision_same_as_chat", true);
    entry.vision_base_url = text_field(value, "vision_base_url", "");
    entry.vision_api_key_ref = text_field(value, "vision_api_key_ref", "");
    entry.vision_api_key = text_field(value, "vision_api_key", "");
    entry.verify_ssl = flag_field(value, "verify_ssl", true);
    entry.thinking = choice_field(value, "thinking", THINKING_MODES, "auto");
    entry.reasoning_effort = choice_field(value, "reasoning_effort", REASONING_EFFORTS, "high");
    return entry;
}

Json ProviderConfig::to_dict(bool include_secrets) const {
    Json entry = Json::object();
    entry["name"] = name;
    entry["base_url"] = base_url;
    entry["chat_path"] = chat_path;
    entry["model"] = model;
    entry["api_key_ref"] = api_key_ref;
    if (include_secrets) {
        entry["api_key"] = api_key;
    }
    entry["timeout"] = timeout;
    entry["temperature"] = temperature;
    entry["max_tokens"] = max_tokens;
    entry["vision_model"] = vision_model;
    entry["vision_same_as_chat"] = vision_same_as_chat;
    entry["vision_base_url"] = vision_base_url;
    entry["vision_api_key_ref"] = vision_api_key_ref;
    if (include_secrets) {
        entry["vision_api_key"] = vision_api_key;
    }
    entry["verify_ssl"] = verify_ssl;
    entry["thinking"] = thinking;
    entry["reasoning_effort"] = reasoning_effort;
    return entry;
}

// --- ChatSettings ------------------------------------------------------------------

ChatSettings::ChatSettings()
    : default_system_prompt(DEFAULT_CHAT_SYSTEM_PROMPT),
      providers{ProviderConfig(std::string(DEFAULT_CHAT_PROVIDER_ID))} {
    attach_runtime();
}

// Copies re-attach: an entry must never point at another object's record.
ChatSettings::ChatSettings(const ChatSettings& other)
    : enabled(other.enabled),
      active_provider(other.active_provider),
      default_system_prompt(other.default_system_prompt),
      history_message_limit(other.history_message_limit),
      history_char_limit(other.history_char_limit),
      providers(other.providers),
      web_search(other.web_search) {
    attach_runtime();
}

ChatSettings& ChatSettings::operator=(const ChatSettings& other) {
    if (this != &other) {
        ChatSettings copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ChatSettings::ChatSettings(ChatSettings&& other) noexcept
    : enabled(other.enabled),
      active_provider(std::move(other.active_provider)),
      default_system_prompt(std::move(other.default_system_prompt)),
      history_message_limit(other.history_message_limit),
      history_char_limit(other.history_char_limit),
      providers(std::move(other.providers)),
      web_search(std::move(other.web_search)) {
    attach_runtime();
}

ChatSettings& ChatSettings::operator=(ChatSettings&& other) noexcept {
    enabled = other.enabled;
    active_provider = std::move(other.active_provider);
    default_system_prompt = std::move(other.default_system_prompt);
    history_message_limit = other.history_message_limit;
    history_char_limit = other.history_char_limit;
    providers = std::move(other.providers);
    web_search = std::move(other.web_search);
    attach_runtime();
    return *this;
}

ChatSettings ChatSettings::from_dict(const Json& value) {
    ChatSettings settings;
    settings.enabled = flag_field(value, "enabled", true);
    settings.default_system_prompt =
        text_field(value, "default_system_prompt", DEFAULT_CHAT_SYSTEM_PROMPT);
    settings.history_message_limit =
        integer_field(value, "history_message_limit", 40, 1, LARGEST_COUNT);
    settings.history_char_limit =
        integer_field(value, "history_char_limit", 24000, 100, LARGEST_COUNT);
    const Json* search = member(value, "web_search");
    settings.web_search = WebSearchSettings::from_dict(search ? *search : Json());

    std::vector<ProviderConfig> entries;
    if (const Json* stored = member(value, "providers"); stored && stored->is_object()) {
        for (const auto& [id, entry] : stored->items()) {
            if (entry.is_object()) {
                entries.push_back(ProviderConfig::from_dict(id, entry));
            }
        }
    }
    if (!entries.empty()) {
        settings.providers = std::move(entries);
    }
    const std::string active = text_field(value, "active_provider", DEFAULT_CHAT_PROVIDER_ID);
    settings.active_provider =
        settings.provider(active) ? active : settings.providers.front().provider_id;
    settings.attach_runtime();
    return settings;
}

Json ChatSettings::to_dict(bool include_secrets) const {
    Json entries = Json::object();
    for (const ProviderConfig& entry : providers) {
        entries[entry.provider_id] = entry.to_dict(include_secrets);
    }
    Json group = Json::object();
    group["enabled"] = enabled;
    group["active_provider"] = active_provider;
    group["default_system_prompt"] = default_system_prompt;
    group["history_message_limit"] = history_message_limit;
    group["history_char_limit"] = history_char_limit;
    group["providers"] = std::move(entries);
    group["web_search"] = web_search.to_dict(include_secrets);
    return group;
}

ProviderConfig* ChatSettings::provider(std::string_view id) {
    for (ProviderConfig& entry : providers) {
        if (entry.provider_id == id) {
            return &entry;
        }
    }
    return nullptr;
}

const ProviderConfig* ChatSettings::provider(std::string_view id) const {
    return const_cast<ChatSettings*>(this)->provider(id);
}

ProviderConfig& ChatSettings::active_config() {
    if (providers.empty()) {
        providers.emplace_back(std::string(DEFAULT_CHAT_PROVIDER_ID));
    }
    attach_runtime();
    ProviderConfig* active = provider(active_provider);
    return active ? *active : providers.front();
}

void ChatSettings::attach_runtime() {
    for (ProviderConfig& entry : providers) {
        entry.web_search = &web_search;
    }
}

}  // namespace pet::chat
