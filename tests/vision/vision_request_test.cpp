// The vision request against the loopback fake provider; waits between
// attempts are recorded instead of slept.
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/vision/vision_request.h"
#include "tests/support/fake_chat_provider.h"

namespace {

using pet::chat::ProviderConfig;
using pet::test::FakeChatProvider;
using pet::test::FakeReply;
using namespace pet::vision;

ProviderConfig entry_for(const std::string& base_url) {
    ProviderConfig config("fake");
    config.base_url = base_url;
    config.model = "fake-model";
    config.api_key = "sk-chat";
    config.timeout = 10.0;
    return config;
}

quint16 closed_port() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A request whose waits and credential-store reads are recorded.
struct Recorder {
    std::vector<double> waits;
    std::vector<std::string> refs;
    std::string stored;
    VisionEnvironment environment() {
        return {[this](double s) { waits.push_back(s); },
                [this](const std::string& ref) {
                    refs.push_back(ref);
                    return stored;
                }};
    }
};

FakeReply answer(const QJsonObject& message, const QString& finish_reason = "stop") {
    return pet::test::json_reply(QJsonObject{
        {"choices",
         QJsonArray{QJsonObject{{"message", message}, {"finish_reason", finish_reason}}}}});
}

VisionAsk screen_ask() {
    VisionAsk ask;
    ask.app_info = "firefox | 新闻";
    ask.system_prompt = "你是桌宠";
    ask.pet_name = "小白";
    return ask;
}

TEST(VisionRequest, SendsTheScreenshotWithTheIdentityHintAndReadsTheReply) {
    FakeChatProvider fake;
    fake.enqueue(answer(QJsonObject{{"content", "  在看新闻呀？  "}}));
    Recorder recorder;
    const QByteArray jpeg("\xff\xd8\xff\xe0jpeg", 8);
    EXPECT_EQ(
        post_vision_request(jpeg, entry_for(fake.base_url()), screen_ask(), recorder.environment()),
        "在看新闻呀？");
    ASSERT_EQ(fake.request_count(), 1u);
    const auto request = fake.requests().front();
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-chat");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_TRUE(request.header("user-agent").startsWith("Mozilla/5.0"));
    const QJsonObject body = request.json();
    EXPECT_EQ(body.keys().size(), 5);
    EXPECT_FALSE(body["stream"].toBool(true));
    EXPECT_EQ(body["model"].toString(), "fake-model");
    const QJsonArray messages = body["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject()["content"].toString(), "你是桌宠");
    const QJsonArray parts = messages[1].toObject()["content"].toArray();
    ASSERT_EQ(parts.size(), 2);
    const QString text = parts[0].toObject()["text"].toString();
    EXPECT_TRUE(text.startsWith("（参考元数据：主人当前前台应用为 firefox | 新闻）\n"));
    EXPECT_TRUE(
        text.endsWith("那就是你自己「小白」——你在主人桌面上的化身。请以第一人称自然看待它"
                      "（比如\"我在你桌面上呢\"），不要说成陌生软件或与己无关的角色。）"));
    EXPECT_EQ(parts[1].toObject()["image_url"].toObject()["url"].toString(),
              "data:image/jpeg;base64," + QString::fromLatin1(jpeg.toBase64()));
    EXPECT_TRUE(recorder.waits.empty());
}

TEST(VisionRequest, UserTextAndMemoryShapeTheText) {
    VisionAsk ask;
    EXPECT_TRUE(QString::fromStdString(default_user_text(ask))
                    .startsWith("（参考元数据：主人当前前台应用为 （拿不到前台窗口信息））"));
    EXPECT_NE(default_user_text(ask).find("那就是你自己——你在"), std::string::npos);
    ask.memory_context = "昨天在写论文";
    EXPECT_NE(default_user_text(ask).find("\n（陪伴记忆：昨天在写论文）\n（身份提示："),
              std::string::npos);

    FakeChatProvider fake;
    fake.enqueue(answer(QJsonObject{{"content", "好"}}));
    ask.user_text = "这是什么？";
    post_vision_request("x", entry_for(fake.base_url()), ask, Recorder().environment());
    const QJsonArray parts =
        fake.requests().front().json()["messages"].toArray()[1].toObject()["content"].toArray();
    EXPECT_EQ(parts[0].toObject()["text"].toString(), "这是什么？");
}

TEST(VisionRequest, BodyClampsTokensAndDisablesThinkingOnlyAtDeepSeek) {
    struct Case {
        long long max_tokens;
        const char* base;
        const char* model;
        long long sent;
        bool thinking;
    };
    const std::vector<Case> cases = {
        {2048, "https://api.openai.com", "gpt-4o", 4096, false},
        {20000, "https://api.openai.com", "gpt-4o", 8192, false},
        {6000, "https://api.openai.com", "gpt-4o", 6000, false},
        {2048, "https://api.deepseek.com", "deepseek-v4-flash-vision-exp", 4096, true},
        {2048, "https://API.DeepSeek.com", "deepseek-chat", 4096, true},
        {2048, "https://proxy.example", "deepseek-v4-flash-vision-exp", 4096, false},
        {2048, "https://api.deepseek.com", "qwen-vl", 4096, false},
    };
    for (const Case& c : cases) {
        ProviderConfig provider = entry_for(c.base);
        provider.model = c.model;
        provider.max_tokens = c.max_tokens;
        const auto body = vision_request_body(provider, pet::json::Json::array());
        EXPECT_EQ(body["max_tokens"].get<long long>(), c.sent) << c.max_tokens;
        EXPECT_EQ(body.contains("thinking"), c.thinking) << c.base << " " << c.model;
        if (c.thinking) {
            EXPECT_EQ(body["thinking"].dump(), R"({"type":"disabled"})");
        }
    }
}

TEST(VisionRequest, SeparateEndpointTakesItsOwnKeyNeverTheChatKey) {
    FakeChatProvider chat;
    FakeChatProvider vision;
    ProviderConfig provider = entry_for(chat.base_url());
    provider.vision_same_as_chat = false;
    provider.vision_base_url = vision.base_url();
    provider.vision_model = "qwen-vl";
    Recorder recorder;

    // Neither a key nor a stored one: it fails before any connection.
    provider.vision_api_key_ref = "provider/vision";
    try {
        post_vision_request("x", provider, screen_ask(), recorder.environment());
        ADD_FAILURE() << "no VisionError";
    } catch (const VisionError& error) {
        EXPECT_STREQ(error.what(), VISION_NO_KEY_TEXT);
    }
    EXPECT_EQ(recorder.refs, std::vector<std::string>{"provider/vision"});
    EXPECT_EQ(chat.request_count() + vision.request_count(), 0u);

    recorder.stored = "sk-stored";
    vision.enqueue(answer(QJsonObject{{"content", "看到了"}}));
    EXPECT_EQ(post_vision_request("x", provider, screen_ask(), recorder.environment()), "看到了");
    provider.vision_api_key = "sk-vision";
    vision.enqueue(answer(QJsonObject{{"content", "又看到了"}}));
    EXPECT_EQ(post_vision_request("x", provider, screen_ask(), recorder.environment()), "又看到了");

    ASSERT_EQ(vision.request_count(), 2u);
    EXPECT_EQ(vision.requests()[0].header("authorization"), "Bearer sk-stored");
    EXPECT_EQ(vision.requests()[1].header("authorization"), "Bearer sk-vision");
    EXPECT_EQ(vision.requests()[0].json()["model"].toString(), "qwen-vl");
    EXPECT_EQ(chat.request_count(), 0u);
}

std::string failure_of(const ProviderConfig& provider, const VisionAsk& ask, Recorder& recorder) {
    try {
        post_vision_request("x", provider, ask, recorder.environment());
    } catch (const VisionError& error) {
        return error.what();
    }
    return "(no failure)";
}

TEST(VisionRequest, RetriesOnceAfterRateLimitAndEndsWithTheDetail) {
    FakeChatProvider fake;
    fake.enqueue(pet::test::error_reply(429, "slow down"));
    fake.enqueue(answer(QJsonObject{{"content", "好了"}}));
    Recorder recorder;
    EXPECT_EQ(
        post_vision_request("x", entry_for(fake.base_url()), screen_ask(), recorder.environment()),
        "好了");
    EXPECT_EQ(recorder.waits, std::vector<double>{2.0});

    fake.enqueue(pet::test::error_reply(429, "slow down"));
    fake.enqueue(pet::test::error_reply(429, "still too fast"));
    Recorder second;
    EXPECT_EQ(failure_of(entry_for(fake.base_url()), screen_ask(), second), "still too fast");
    EXPECT_EQ(second.waits, std::vector<double>{2.0});

    // Any other status fails at once, with the body collapsed when not JSON.
    FakeReply plain = pet::test::json_reply(QJsonObject{}, 502);
    plain.chunks = {{"bad \n\n  gateway", 0}};
    fake.enqueue(plain);
    Recorder third;
    EXPECT_EQ(failure_of(entry_for(fake.base_url()), screen_ask(), third), "bad gateway");
    EXPECT_TRUE(third.waits.empty());
    EXPECT_EQ(fake.request_count(), 5u);
}

TEST(VisionRequest, ThreeRefusedConnectionsEndWithTheReason) {
    Recorder recorder;
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port());
    const std::string failure = failure_of(entry_for(refused), screen_ask(), recorder);
    EXPECT_EQ(failure.rfind("网络连接失败：", 0), 0u) << failure;
    EXPECT_GT(failure.size(), std::string("网络连接失败：").size());
    EXPECT_EQ(recorder.waits, (std::vector<double>{1.0, 1.0}));
}

TEST(VisionRequest, BudgetIsAskedBeforeEveryAttempt) {
    Recorder recorder;
    int asked = 0;
    VisionAsk ask = screen_ask();
    ask.budget = [&] { return ++asked == 1; };
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port());
    EXPECT_EQ(failure_of(entry_for(refused), ask, recorder), VISION_BUDGET_TEXT);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(recorder.waits, std::vector<double>{1.0});
}

TEST(VisionRequest, ReadsContentListsAndNamesEmptyReplies) {
    struct Case {
        const char* name;
        FakeReply reply;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"list of parts",
         answer(QJsonObject{
             {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "你在"}},
                                    QJsonObject{{"type", "image_url"}, {"text", "不算"}},
                                    QJsonObject{{"type", "text"}, {"text", "写代码"}}}}}),
         "你在写代码"},
        {"reasoning cut by the limit",
         answer(QJsonObject{{"content", ""}, {"reasoning_content", "想了很久"}}, "length"),
         VISION_OVERTHOUGHT_TEXT},
        {"cut without reasoning", answer(QJsonObject{{"content", "  "}}, "length"),
         VISION_EMPTY_TEXT},
        {"reasoning, not cut", answer(QJsonObject{{"reasoning_content", "嗯"}}), VISION_EMPTY_TEXT},
        {"no choices", pet::test::json_reply(QJsonObject{{"choices", QJsonArray{}}}),
         VISION_NO_CHOICES_TEXT},
    };
    for (const Case& c : cases) {
        FakeChatProvider fake;
        fake.enqueue(c.reply);
        Recorder recorder;
        std::string got;
        try {
            got = post_vision_request("x", entry_for(fake.base_url()), screen_ask(),
                                      recorder.environment());
        } catch (const VisionError& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(fake.request_count(), 1u) << c.name;
    }
}

}  // namespace
