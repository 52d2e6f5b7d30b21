#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/chat/provider_error.h"
#include "pet/chat/request_fields.h"

namespace {

using pet::chat::ProviderConfig;
using pet::json::Json;

TEST(ChatEndpoint, JoinsBaseAndPath) {
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"https://api.deepseek.com", "/v1/chat/completions",
         "https://api.deepseek.com/v1/chat/completions"},
        {" https://host/v1/ ", "/v1/chat/completions", "https://host/v1/chat/completions"},
        {"https://host/api/v3", "/v1/chat/completions", "https://host/api/v3/chat/completions"},
        {"https://host/v1/chat/completions/", "/other", "https://host/v1/chat/completions"},
        {"https://host", "chat", "https://host/chat"},
        {"https://host", "  ", "https://host/v1/chat/completions"},
        {"https://host/v1", "/custom/path", "https://host/v1/custom/path"},
        {"https://host/vx", "/v1/chat/completions", "https://host/vx/v1/chat/completions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        EXPECT_EQ(pet::chat::normalize_chat_endpoint(c.base, c.path), c.expected);
    }
}

TEST(BrowserHeaders, ExtraEntriesReplaceOrAdd) {
    const pet::net::HttpHeaders headers =
        pet::chat::build_browser_headers({{"accept", "text/event-stream"}, {"X-One", "1"}});
    ASSERT_EQ(headers.size(), 6u);
    EXPECT_EQ(headers[0].first, "User-Agent");
    EXPECT_EQ(headers[1].first, "Accept");
    EXPECT_EQ(headers[1].second, "text/event-stream");
    EXPECT_EQ(headers[5], (std::pair<QByteArray, QByteArray>{"X-One", "1"}));
}

TEST(ThinkingPayload, TableOfCases) {
    struct Case {
        const char* base;
        const char* mode;
        const char* effort;
        bool force_disable;
        Json expected;
    };
    const Json none = Json::object();
    const Json disabled = {{"thinking", {{"type", "disabled"}}}};
    const std::vector<Case> cases = {
        {"https://API.DeepSeek.com/", "auto", "high", false, none},
        {"https://API.DeepSeek.com/", "auto", "high", true, disabled},
        {"https://other.example", "auto", "high", false, none},
        {"https://other.example", "auto", "high", true, none},
        {"https://other.example",
         "enabled",
         "max",
         false,
         {{"thinking", {{"type", "enabled"}}}, {"reasoning_effort", "max"}}},
        {"https://other.example",
         "enabled",
         "",
         false,
         {{"thinking", {{"type", "enabled"}}}, {"reasoning_effort", "high"}}},
        {"https://other.example", "enabled", "max", true, disabled},
        {"https://other.example", "disabled", "high", false, disabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " " + c.mode + (c.force_disable ? " forced" : ""));
        ProviderConfig config;
        config.base_url = c.base;
        config.thinking = c.mode;
        config.reasoning_effort = c.effort;
        EXPECT_EQ(pet::chat::thinking_payload(config, c.force_disable), c.expected);
    }
}

TEST(ProviderErrorText, CarriesStatusWhenGiven) {
    EXPECT_STREQ(pet::chat::ProviderError("坏了", 401).what(), "HTTP 401: 坏了");
    EXPECT_STREQ(pet::chat::ProviderError("坏了").what(), "坏了");
    EXPECT_EQ(pet::chat::ProviderError("坏了", 500).message(), "坏了");
}

TEST(SafeErrorDetail, TableOfBodies) {
    const std::string six_hundred = std::string(300, 'a') + "  \n\t " + std::string(299, 'b');
    struct Case {
        const char* name;
        QByteArray body;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"error object", R"({"error": {"message": "invalid key", "type": "auth"}})", "invalid key"},
        {"error object without message", R"({"error": {"code": 1}})", "Provider 请求失败"},
        {"error text is not an object", R"({"error": "nope"})", R"({"error": "nope"})"},
        {"plain text collapsed", "  Bad \n\n gateway  ", "Bad gateway"},
        {"600 characters cut to 300", QByteArray::fromStdString(six_hundred),
         std::string(300, 'a')},
        {"empty", "", "Provider 请求失败"},
        {"invalid bytes replaced", "bad \xff byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pet::chat::safe_error_detail(c.body), c.expected);
    }
    const std::string long_message(3000, 'x');
    const QByteArray big = QByteArray("{\"error\": {\"message\": \"") +
                           QByteArray::fromStdString(long_message) + "\"}}";
    // Only the first 2048 bytes are read: the JSON is cut and read as text.
    EXPECT_EQ(pet::chat::safe_error_detail(big).size(), 300u);
}

TEST(CertHint, OnlyForTlsReasons) {
    EXPECT_EQ(pet::chat::with_cert_hint("SSL handshake failed"),
              std::string("SSL handshake failed") + pet::chat::CERT_HINT);
    EXPECT_EQ(pet::chat::with_cert_hint("The Certificate is expired"),
              std::string("The Certificate is expired") + pet::chat::CERT_HINT);
    EXPECT_EQ(pet::chat::with_cert_hint("Connection refused"), "Connection refused");
}

}  // namespace
