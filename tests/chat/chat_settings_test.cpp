#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/chat/chat_settings.h"
#include "pet/config_schema/config_group_defaults.h"
#include "pet/config_schema/config_groups.h"

namespace {

using pet::chat::ChatSettings;
using pet::chat::ProviderConfig;
using pet::json::Json;

TEST(ChatSettingsRead, WithoutProvidersGivesOneDefaultEntry) {
    for (const Json& group :
         {Json(), Json(3), Json{{"providers", Json::object()}},
          Json{{"providers", {{"a", 1}, {"b", "x"}}}}, Json{{"providers", "x"}}}) {
        const ChatSettings settings = ChatSettings::from_dict(group);
        ASSERT_EQ(settings.providers.size(), 1u) << pet::json::dump_compact(group);
        const ProviderConfig& entry = settings.providers.front();
        EXPECT_EQ(entry.provider_id, "openai-main");
        EXPECT_EQ(entry.name, "DeepSeek");
        EXPECT_EQ(entry.api_key_ref, "");  // the record default
        EXPECT_EQ(settings.active_provider, "openai-main");
    }
}

TEST(ChatSettingsRead, CleansEveryField) {
    const Json group = {
        {"enabled", 0},
        {"active_provider", "nobody"},
        {"history_message_limit", 0},
        {"history_char_limit", "12.9"},
        {"providers",
         {{"second",
           {{"timeout", 0.2},
            {"temperature", 3},
            {"max_tokens", "4096.7"},
            {"thinking", " Enabled "},
            {"reasoning_effort", "medium"},
            {"verify_ssl", ""},
            {"vision_same_as_chat", 0}}},
          {"first",
           {{"temperature", -1}, {"thinking", "on"}, {"max_tokens", "many"}, {"timeout", "inf"}}}}},
        {"web_search",
         {{"max_results", 50}, {"engine", "Tavily"}, {"api_key_ref", ""}, {"fetch_pages", 0}}},
    };
    const ChatSettings settings = ChatSettings::from_dict(group);
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.active_provider, "second");  // first in document order
    EXPECT_EQ(settings.history_message_limit, 1);
    EXPECT_EQ(settings.history_char_limit, 100);
    const ProviderConfig& second = *settings.provider("second");
    EXPECT_EQ(second.name, "second");
    EXPECT_EQ(second.api_key_ref, "provider/second");
    EXPECT_EQ(second.timeout, 1.0);
    EXPECT_EQ(second.temperature, 2.0);
    EXPECT_EQ(second.max_tokens, 4096);
    EXPECT_EQ(second.thinking, "enabled");
    EXPECT_EQ(second.reasoning_effort, "high");
    EXPECT_FALSE(second.verify_ssl);
    EXPECT_FALSE(second.vision_same_as_chat);
    const ProviderConfig& first = *settings.provider("first");
    EXPECT_EQ(first.temperature, 0.0);
    EXPECT_EQ(first.thinking, "auto");
    EXPECT_EQ(first.max_tokens, 2048);
    EXPECT_EQ(first.timeout, 60.0);
    EXPECT_EQ(settings.web_search.max_results, 10);
    EXPECT_EQ(settings.web_search.engine, "tavily");
    EXPECT_EQ(settings.web_search.api_key_ref, "websearch/api");
    EXPECT_FALSE(settings.web_search.fetch_pages);

    const std::vector<std::pair<Json, int>> results = {{0, 1}, {50, 10}, {"7", 7}, {"lots", 5}};
    for (const auto& [value, expected] : results) {
        EXPECT_EQ(ChatSettings::from_dict(Json{{"web_search", {{"max_results", value}}}})
                      .web_search.max_results,
                  expected);
    }
}

TEST(ChatSettingsWrite, WithAndWithoutSecrets) {
    Json group = pet::chat::chat_defaults();
    group["providers"]["openai-main"]["api_key"] = "sk-1";
    group["providers"]["openai-main"]["vision_api_key"] = "v-1";
    group["web_search"]["api_key"] = "w-1";
    const ChatSettings settings = ChatSettings::from_dict(group);

    const Json with = settings.to_dict();
    const Json& entry = with["providers"]["openai-main"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : entry.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "name", "base_url", "chat_path", "model", "api_key_ref", "api_key",
                        "timeout", "temperature", "max_tokens", "vision_model",
                        "vision_same_as_chat", "vision_base_url", "vision_api_key_ref",
                        "vision_api_key", "verify_ssl", "thinking", "reasoning_effort"}));
    EXPECT_EQ(entry["api_key"], "sk-1");
    EXPECT_EQ(entry["vision_api_key"], "v-1");
    EXPECT_EQ(with["web_search"]["api_key"], "w-1");
    EXPECT_TRUE(entry["timeout"].is_number_float());

    const std::string without = pet::json::dump(settings.to_dict(false));
    for (const char* secret : {"sk-1", "v-1", "w-1", "\"api_key\"", "\"vision_api_key\""}) {
        EXPECT_EQ(without.find(secret), std::string::npos) << secret;
    }
    // What is written reads back the same.
    EXPECT_EQ(ChatSettings::from_dict(with).to_dict(), with);
    // The store's own merge of a written group keeps it.
    EXPECT_EQ(pet::config::merge_chat_data(with), with);
}

TEST(ChatSettingsRuntime, EntriesShareTheSettingsWebSearch) {
    ChatSettings settings = ChatSettings::from_dict(Json{
        {"providers", {{"a", Json::object()}, {"b", Json::object()}}}, {"active_provider", "b"}});
    ProviderConfig& active = settings.active_config();
    EXPECT_EQ(active.provider_id, "b");
    EXPECT_EQ(active.web_search, &settings.web_search);
    active.api_key = "filled";  // the entry itself, not a copy
    EXPECT_EQ(settings.provider("b")->api_key, "filled");

    const ChatSettings copy = settings;
    for (const ProviderConfig& entry : copy.providers) {
        EXPECT_EQ(entry.web_search, &copy.web_search);
    }
}

}  // namespace
