// The chat client against the loopback fake provider.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "pet/chat/chat_provider.h"
#include "tests/support/fake_chat_provider.h"

namespace {

using pet::chat::OpenAICompatibleProvider;
using pet::chat::ProviderConfig;
using pet::chat::ProviderError;
using pet::chat::StreamEvent;
using pet::chat::StreamItem;
using pet::json::Json;
using pet::test::FakeChatProvider;
using pet::test::FakeReply;

ProviderConfig entry_for(const FakeChatProvider& fake) {
    ProviderConfig config("fake");
    config.base_url = fake.base_url();
    config.model = "fake-model";
    config.api_key = "sk-test";
    config.timeout = 10.0;
    return config;
}

const Json ASK = Json::array({{{"role", "user"}, {"content", "你好"}}});

// "r:" for reasoning, "t:" for text, in order.
std::vector<std::string> stream_all(const OpenAICompatibleProvider& provider,
                                    const ProviderConfig& config) {
    std::vector<std::string> items;
    std::atomic<bool> cancel{false};
    provider.stream(ASK, config, cancel, nullptr, [&](const StreamItem& item) {
        if (const auto* event = std::get_if<StreamEvent>(&item)) {
            items.push_back(event->kind.substr(0, 1) + ":" + event->text);
        } else {
            items.push_back("t:" + std::get<std::string>(item));
        }
    });
    return items;
}

TEST(ChatProviderStream, ReasoningThenTextAcrossChunkBoundaries) {
    FakeChatProvider fake;
    const QByteArray events = pet::test::sse_delta("", "想一想") + pet::test::sse_delta("你", "") +
                              pet::test::sse_delta("好", "", "stop") + pet::test::sse_done();
    // Cut inside events and inside a multi-byte character.
    fake.enqueue(pet::test::sse_reply(
        {events.left(7), events.mid(7, 50), events.mid(57, 3), events.mid(60)}));
    OpenAICompatibleProvider provider;
    EXPECT_EQ(stream_all(provider, entry_for(fake)),
              (std::vector<std::string>{"r:想一想", "t:你", "t:好"}));

    ASSERT_EQ(fake.request_count(), 1u);
    const pet::test::FakeRequest request = fake.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-test");
    EXPECT_EQ(request.header("accept"), "text/event-stream");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_TRUE(request.header("user-agent").startsWith("Mozilla/5.0"));
    const QJsonObject body = request.json();
    EXPECT_EQ(body["model"].toString(), "fake-model");
    EXPECT_TRUE(body["stream"].toBool());
    EXPECT_EQ(body["max_tokens"].toInt(), 2048);
    EXPECT_DOUBLE_EQ(body["temperature"].toDouble(), 0.7);
    EXPECT_EQ(body["messages"].toArray().at(0).toObject()["content"].toString(), "你好");
    EXPECT_FALSE(body.contains("thinking"));
}

TEST(ChatProviderStream, ThinkingFieldsAndNoKeyWithoutOne) {
    FakeChatProvider fake;
    fake.enqueue(pet::test::sse_answer({{"好", ""}}));
    ProviderConfig config = entry_for(fake);
    config.api_key.clear();
    config.thinking = "enabled";
    config.reasoning_effort = "max";
    OpenAICompatibleProvider provider;
    stream_all(provider, config);
    const pet::test::FakeRequest request = fake.requests().front();
    EXPECT_TRUE(request.header("authorization").isEmpty());
    EXPECT_EQ(request.json()["thinking"].toObject()["type"].toString(), "enabled");
    EXPECT_EQ(request.json()["reasoning_effort"].toString(), "max");
}

TEST(ChatProviderStream, EndingsAndFailures) {
    struct Case {
        const char* name;
        FakeReply reply;
        std::string failure;  // empty: none
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"reasoning only cut by the token limit",
         pet::test::sse_answer({{"", "想"}}, "length"),
         "深度思考用完了「最大输出 Token」（当前 2048），还没来得及给出回答。请在 AI 设置 → "
         "生成参数里调大（建议 8192 以上）。",
         {"r:想"}},
        {"reasoning only with stop", pet::test::sse_answer({{"", "想"}}, "stop"), "", {"r:想"}},
        {"text cut by the token limit",
         pet::test::sse_answer({{"半", ""}}, "length"),
         "",
         {"t:半"}},
        {"401 with a JSON error",
         pet::test::error_reply(401, "invalid api key"),
         "HTTP 401: invalid api key",
         {}},
        {"502 with plain text",
         [] {
             FakeReply reply = pet::test::json_reply({}, 502);
             reply.chunks = {{"  Bad \n gateway ", 0}};
             return reply;
         }(),
         "HTTP 502: Bad gateway",
         {}},
        {"error object in the stream",
         pet::test::sse_reply({pet::test::sse_data(
             QJsonObject{{"error", QJsonObject{{"message", "rate limited"}}}})}),
         "rate limited",
         {}},
        {"invalid JSON in the stream",
         pet::test::sse_reply({"data: {oops\n\n"}),
         "Provider 返回了无效 JSON",
         {}},
    };
    OpenAICompatibleProvider provider;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChatProvider fake;
        fake.enqueue(c.reply);
        std::vector<std::string> items;
        std::string failure;
        std::atomic<bool> cancel{false};
        try {
            provider.stream(ASK, entry_for(fake), cancel, nullptr, [&](const StreamItem& item) {
                if (const auto* event = std::get_if<StreamEvent>(&item)) {
                    items.push_back("r:" + event->text);
                } else {
                    items.push_back("t:" + std::get<std::string>(item));
                }
            });
        } catch (const ProviderError& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(items, c.items);
    }
}

TEST(ChatProviderStream, RefusedConnectionIsAConnectionFailure) {
    quint16 port = 0;
    {
        FakeChatProvider gone;
        port = gone.port();
    }
    ProviderConfig config("fake");
    config.base_url = "http://127.0.0.1:" + std::to_string(port);
    config.timeout = 5.0;
    OpenAICompatibleProvider provider;
    std::atomic<bool> cancel{false};
    try {
        provider.stream(ASK, config, cancel, nullptr, [](const StreamItem&) {});
        FAIL() << "no failure";
    } catch (const ProviderError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("网络连接失败：", 0), 0u) << error.what();
        EXPECT_FALSE(error.status().has_value());
    }
    const auto [ok, text] = provider.test_connection(config, 5.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(text.rfind("网络连接失败：", 0), 0u) << text;
}

TEST(ChatProviderStream, ClosingTheHolderEndsAStalledReadWithoutFailure) {
    FakeChatProvider fake;
    fake.enqueue(pet::test::sse_reply({pet::test::sse_delta("先", "")}, 0, FakeReply::End::Stall));
    ProviderConfig config = entry_for(fake);
    config.timeout = 60.0;
    OpenAICompatibleProvider provider;
    pet::chat::ResponseHolder holder;
    std::atomic<bool> cancel{false};
    std::atomic<bool> got_piece{false};
    std::thread stopper([&] {
        while (!got_piece.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        cancel.store(true);
        holder.close_all();
    });
    std::vector<std::string> pieces;
    EXPECT_NO_THROW(provider.stream(ASK, config, cancel, &holder, [&](const StreamItem& item) {
        pieces.push_back(std::get<std::string>(item));
        got_piece.store(true);
    }));
    stopper.join();
    EXPECT_EQ(pieces, std::vector<std::string>{"先"});
}

TEST(ChatProviderJson, GivesTheMessageAndFinishReason) {
    FakeChatProvider fake;
    fake.enqueue(pet::test::json_reply(QJsonObject{
        {"choices",
         QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", "{}"}}},
                                {"finish_reason", "length"}}}}}));
    OpenAICompatibleProvider provider;
    const Json request = {{"model", "m"}, {"messages", ASK}, {"stream", false}};
    const pet::chat::JsonCompletion completion =
        provider.complete_json(request, entry_for(fake), nullptr);
    EXPECT_EQ(completion.message["content"], "{}");
    EXPECT_EQ(completion.finish_reason, "length");
    EXPECT_EQ(fake.requests().front().header("accept"), "application/json");
}

TEST(ChatProviderJson, FailuresCarryTheirTexts) {
    struct Case {
        const char* name;
        FakeReply reply;
        std::string failure;
    };
    FakeReply not_json = pet::test::json_reply({});
    not_json.chunks = {{"<html>", 0}};
    const std::vector<Case> cases = {
        {"not JSON", not_json, "Provider 返回了无效 JSON"},
        {"error object", pet::test::json_reply(QJsonObject{{"error", "overloaded"}}), "overloaded"},
        {"no choices", pet::test::json_reply(QJsonObject{{"id", "x"}}),
         "Provider 返回格式不符合 Chat Completions"},
        {"choice without message",
         pet::test::json_reply(QJsonObject{{"choices", QJsonArray{QJsonObject{}}}}),
         "Provider 返回格式不符合 Chat Completions"},
        {"HTTP error", pet::test::error_reply(429, "slow down"), "HTTP 429: slow down"},
    };
    OpenAICompatibleProvider provider;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChatProvider fake;
        fake.enqueue(c.reply);
        try {
            provider.complete_json({{"model", "m"}}, entry_for(fake), nullptr);
            ADD_FAILURE() << "no failure";
        } catch (const ProviderError& error) {
            EXPECT_EQ(std::string(error.what()), c.failure);
        }
    }
}

TEST(ChatProviderConnectionTest, TableOfAnswers) {
    struct Case {
        const char* name;
        FakeReply reply;
        bool ok;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"answers", pet::test::json_reply(QJsonObject{{"choices", QJsonArray{}}}), true,
         "连接成功（HTTP 200）"},
        {"401", pet::test::error_reply(401, "bad key"), false, "认证失败（HTTP 401）：bad key"},
        {"403", pet::test::error_reply(403, "denied"), false, "认证失败（HTTP 403）：denied"},
        {"500", pet::test::error_reply(500, "boom"), false, "请求失败（HTTP 500）：boom"},
    };
    OpenAICompatibleProvider provider;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChatProvider fake;
        fake.enqueue(c.reply);
        ProviderConfig config = entry_for(fake);
        config.thinking = "enabled";
        const auto [ok, text] = provider.test_connection(config, 5.0);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(text, c.text);
        const QJsonObject body = fake.requests().front().json();
        EXPECT_EQ(body["max_tokens"].toInt(), 1);
        EXPECT_FALSE(body["stream"].toBool(true));
        EXPECT_FALSE(body.contains("thinking"));
        EXPECT_EQ(body["messages"].toArray().at(0).toObject()["content"].toString(), "ping");
    }
}

}  // namespace
