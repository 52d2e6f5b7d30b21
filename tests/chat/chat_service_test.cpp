// The chat service against the loopback fake provider: the signals a
// front-end sees, in order, for each way a request can end.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QJsonObject>

#include "pet/chat/chat_service.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/process_events_until.h"

namespace {

using pet::chat::ChatService;
using pet::chat::ProviderConfig;
using pet::json::Json;
using pet::test::FakeChatProvider;
using pet::test::FakeReply;
using pet::testing::process_events_until;

constexpr int BOUND_MS = 10000;

ProviderConfig entry_for(const FakeChatProvider& fake) {
    ProviderConfig config("fake");
    config.base_url = fake.base_url();
    config.api_key = "sk-test";
    config.timeout = 30.0;
    return config;
}

Json ask(const std::string& text) {
    return Json::array(
        {{{"role", "system"}, {"content", "你是宠物"}}, {{"role", "user"}, {"content", text}}});
}

// Every signal of the service as one line, in arrival order.
struct Recorder {
    std::vector<std::string> lines;

    explicit Recorder(ChatService& service) {
        QObject::connect(&service, &ChatService::started, [this](const QString& id) {
            lines.push_back("started " + id.toStdString());
        });
        QObject::connect(&service, &ChatService::delta,
                         [this](const QString& id, const QString& t) {
                             lines.push_back("delta " + id.toStdString() + " " + t.toStdString());
                         });
        QObject::connect(&service, &ChatService::activity,
                         [this](const QString& id, const QString& kind, const QString& t) {
                             lines.push_back("activity " + id.toStdString() + " " +
                                             kind.toStdString() + " " + t.toStdString());
                         });
        QObject::connect(
            &service, &ChatService::finished, [this](const QString& id, const QString& reply) {
                lines.push_back("finished " + id.toStdString() + " " + reply.toStdString());
            });
        QObject::connect(&service, &ChatService::error,
                         [this](const QString& id, const QString& m) {
                             lines.push_back("error " + id.toStdString() + " " + m.toStdString());
                         });
        QObject::connect(&service, &ChatService::stopped, [this](const QString& id) {
            lines.push_back("stopped " + id.toStdString());
        });
    }

    bool ended(const std::string& id) const {
        for (const std::string& line : lines) {
            for (const char* end : {"finished ", "error ", "stopped "}) {
                if (line.rfind(end + id, 0) == 0) {
                    return true;
                }
            }
        }
        return false;
    }
};

void settle(ChatService& service) {
    EXPECT_TRUE(process_events_until([&] { return !service.has_running_workers(); }, BOUND_MS));
}

TEST(ChatService, ReasoningThenTextReachActivityAndDeltaInOrder) {
    FakeChatProvider fake;
    fake.enqueue(pet::test::sse_answer({{"", "想"}, {"你", ""}, {"好", ""}}));
    ChatService service;
    Recorder record(service);
    const std::string id = service.send(ask("hi"), entry_for(fake), std::string("r1"));
    EXPECT_EQ(id, "r1");
    // Emitted before send returned.
    ASSERT_EQ(record.lines, std::vector<std::string>{"started r1"});
    ASSERT_TRUE(process_events_until([&] { return record.ended("r1"); }, BOUND_MS));
    EXPECT_EQ(record.lines,
              (std::vector<std::string>{"started r1", "activity r1 reasoning 想", "delta r1 你",
                                        "delta r1 好", "finished r1 你好"}));
    settle(service);
    EXPECT_FALSE(service.busy());
}

TEST(ChatService, FailuresEndWithOneErrorText) {
    struct Case {
        const char* name;
        FakeReply reply;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"401 with a JSON error", pet::test::error_reply(401, "invalid api key"),
         "HTTP 401: invalid api key"},
        {"reasoning only cut by length", pet::test::sse_answer({{"", "想"}}, "length"),
         "深度思考用完了「最大输出 Token」（当前 2048），还没来得及给出回答。请在 AI 设置 → "
         "生成参数里调大（建议 8192 以上）。"},
        {"reasoning only", pet::test::sse_answer({{"", "想"}}, "stop"),
         "模型未返回任何内容，请稍后重试或检查模型配置。"},
        {"white space only", pet::test::sse_answer({{" \n ", ""}}, "stop"),
         "模型未返回任何内容，请稍后重试或检查模型配置。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChatProvider fake;
        fake.enqueue(c.reply);
        ChatService service;
        Recorder record(service);
        const std::string id = service.send(ask("hi"), entry_for(fake));
        EXPECT_EQ(id.size(), 32u);
        ASSERT_TRUE(process_events_until([&] { return record.ended(id); }, BOUND_MS));
        settle(service);
        ASSERT_FALSE(record.lines.empty());
        EXPECT_EQ(record.lines.back(), "error " + id + " " + c.error);
        for (const std::string& line : record.lines) {
            EXPECT_NE(line.rfind("finished", 0), 0u) << line;
        }
    }
}

TEST(ChatService, StopInAStalledReadGivesOneStoppedAndNoError) {
    FakeChatProvider fake;
    fake.enqueue(pet::test::sse_reply({pet::test::sse_delta("先", "")}, 0, FakeReply::End::Stall));
    ChatService service;
    Recorder record(service);
    service.send(ask("hi"), entry_for(fake), std::string("s"));
    ASSERT_TRUE(process_events_until([&] { return record.lines.size() >= 2; }, BOUND_MS));
    EXPECT_TRUE(service.busy());
    service.stop();
    ASSERT_TRUE(process_events_until([&] { return record.ended("s"); }, BOUND_MS));
    settle(service);
    EXPECT_EQ(record.lines, (std::vector<std::string>{"started s", "delta s 先", "stopped s"}));
    // Nothing to stop any more.
    service.stop();
}

TEST(ChatService, SendDuringARequestSilencesTheOldOne) {
    FakeChatProvider fake;
    fake.enqueue(pet::test::sse_reply({pet::test::sse_delta("旧", "")}, 0, FakeReply::End::Stall));
    fake.enqueue(pet::test::sse_answer({{"新", ""}}));
    ChatService service;
    Recorder record(service);
    service.send(ask("one"), entry_for(fake), std::string("old"));
    ASSERT_TRUE(process_events_until([&] { return record.lines.size() >= 2; }, BOUND_MS));
    service.send(ask("two"), entry_for(fake), std::string("new"));
    ASSERT_TRUE(process_events_until([&] { return record.ended("new"); }, BOUND_MS));
    settle(service);
    EXPECT_EQ(record.lines, (std::vector<std::string>{"started old", "delta old 旧", "started new",
                                                      "delta new 新", "finished new 新"}));
}

TEST(ChatService, ListenersAndTheMemoryHookFollowAFinishedReply) {
    FakeChatProvider fake;
    fake.set_default_reply(pet::test::sse_answer({{"答", ""}}));
    ChatService service;
    std::vector<std::string> calls;
    const auto failing = std::make_shared<const std::function<void(const std::string&)>>(
        [&](const std::string& reply) {
            calls.push_back("failing " + reply);
            throw std::runtime_error("listener broke");
        });
    const auto second = std::make_shared<const std::function<void(const std::string&)>>(
        [&](const std::string& reply) { calls.push_back("second " + reply); });
    ChatService::register_global_finished(failing);
    ChatService::register_global_finished(second);
    ChatService::register_global_finished(failing);  // once only
    service.memory_extract_hook = [&](const std::string& user, const std::string& reply,
                                      const auto& provider, const ProviderConfig& config) {
        EXPECT_EQ(provider, service.provider());
        calls.push_back("hook " + user + " " + reply + " " + config.provider_id);
        throw std::runtime_error("hook broke");
    };
    Recorder record(service);

    struct Turn {
        Json messages;
        std::vector<std::string> calls;
    };
    const Json earlier = {{"role", "user"}, {"content", "旧问题"}};
    const Json reply = {{"role", "assistant"}, {"content", "旧答"}};
    const std::vector<Turn> turns = {
        {ask("新问题"), {"failing 答", "second 答", "hook 新问题 答 fake"}},
        {Json::array({earlier,
                      reply,
                      {{"role", "user"},
                       {"content", Json::array({{{"type", "image_url"}, {"image_url", "x"}},
                                                {{"type", "text"}, {"text", "看图"}}})}}}),
         {"failing 答", "second 答", "hook 看图 答 fake"}},
        // The last user message has no text: the earlier question is never
        // paired with this reply.
        {Json::array({earlier,
                      reply,
                      {{"role", "user"},
                       {"content", Json::array({{{"type", "image_url"}, {"image_url", "x"}}})}}}),
         {"failing 答", "second 答"}},
        {Json::array({earlier, reply, {{"role", "user"}, {"content", ""}}}),
         {"failing 答", "second 答"}},
    };
    int round = 0;
    for (const Turn& turn : turns) {
        SCOPED_TRACE(round);
        calls.clear();
        const std::string id = "t" + std::to_string(round++);
        service.send(turn.messages, entry_for(fake), id);
        ASSERT_TRUE(process_events_until([&] { return record.ended(id); }, BOUND_MS));
        EXPECT_EQ(record.lines.back(), "finished " + id + " 答");
        EXPECT_EQ(calls, turn.calls);
        settle(service);
    }
    ChatService::unregister_global_finished(failing);
    ChatService::unregister_global_finished(second);
    calls.clear();
    service.memory_extract_hook = nullptr;
    service.send(ask("再问"), entry_for(fake), std::string("last"));
    ASSERT_TRUE(process_events_until([&] { return record.ended("last"); }, BOUND_MS));
    EXPECT_TRUE(calls.empty());
    settle(service);
}

TEST(ChatService, AfterDetachNothingIsEmitted) {
    FakeChatProvider fake;
    fake.enqueue(pet::test::sse_answer({{"慢", ""}, {"答", ""}}, "stop", 100));
    ChatService service;
    bool listened = false;
    const auto listener = std::make_shared<const std::function<void(const std::string&)>>(
        [&](const std::string&) { listened = true; });
    ChatService::register_global_finished(listener);
    bool hooked = false;
    service.memory_extract_hook = [&](const std::string&, const std::string&, const auto&,
                                      const ProviderConfig&) { hooked = true; };
    Recorder record(service);
    service.send(ask("hi"), entry_for(fake), std::string("d"));
    service.detach();
    settle(service);
    ChatService::unregister_global_finished(listener);
    EXPECT_EQ(record.lines, std::vector<std::string>{"started d"});
    EXPECT_FALSE(listened);
    EXPECT_FALSE(hooked);
}

TEST(ChatService, ShutdownEndsABlockedReadWithinItsBound) {
    FakeChatProvider fake;
    fake.enqueue(pet::test::silent_reply());
    auto service = std::make_unique<ChatService>();
    service->send(ask("hi"), entry_for(fake), std::string("x"));
    ASSERT_TRUE(fake.wait_for_requests(1));
    EXPECT_TRUE(service->has_running_workers());
    EXPECT_TRUE(service->shutdown());
    EXPECT_FALSE(service->has_running_workers());
    service.reset();
    // The worker's own deletion comes through the event loop.
    process_events_until([] { return false; }, 50);
}

}  // namespace
