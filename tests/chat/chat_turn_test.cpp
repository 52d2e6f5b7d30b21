// The headless chat front-end run as a process against the fake provider,
// with the configuration in a private data folder.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include "pet/base/data_dir.h"
#include "pet/chat/chat_defaults.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/temp_data_dir.h"

namespace {

using pet::test::FakeChatProvider;
using pet::test::FakeReply;

struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

class ChatTurnTool : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
#ifndef CHAT_TURN_PROGRAM
        GTEST_SKIP() << "chat_turn is not built (PET_BUILD_TOOLS off)";
#endif
        write_config("");
    }

    ToolRun run(const QStringList& arguments) {
#ifdef CHAT_TURN_PROGRAM
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No credential store of the machine is reached.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kyv-test-bus");
        environment.remove("KYV_PET_INSTANCE");
        for (const auto& [name, value] : extra_environment_) {
            environment.insert(name, value);
        }
        process.setProcessEnvironment(environment);
        process.start(CHAT_TURN_PROGRAM, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
#else
        (void)arguments;
        return {};
#endif
    }

    void write_config(const std::string& chat_members) {
        const std::string config =
            R"({"chat": {"active_provider": "fake", "providers": {"fake": {"base_url": ")" +
            fake_.base_url() + R"(", "api_key": "sk-child", "timeout": 20}})" + chat_members + "}}";
        data_.write_file(std::filesystem::relative(pet::data_dir() / "config.json", data_.root()),
                         config);
    }

    FakeChatProvider fake_;
    std::vector<std::pair<QString, QString>> extra_environment_;
};

TEST_F(ChatTurnTool, EachTextIsOneRequestStreamedToStdout) {
    fake_.enqueue(pet::test::sse_answer({{"", "想一下"}, {"你", ""}, {"好", ""}}));
    fake_.enqueue(pet::test::sse_answer({{"再见", ""}}));
    const ToolRun result = run({"你好", "拜拜"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "你好\n再见\n");
    EXPECT_NE(result.err.find("reasoning: 想一下"), std::string::npos) << result.err;

    ASSERT_EQ(fake_.request_count(), 2u);
    const auto requests = fake_.requests();
    EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-child");
    const QJsonArray messages = requests[1].json()["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject()["role"].toString(), "system");
    EXPECT_EQ(messages[0].toObject()["content"].toString().toStdString(),
              pet::chat::DEFAULT_CHAT_SYSTEM_PROMPT);
    EXPECT_EQ(messages[1].toObject()["content"].toString(), "拜拜");
}

TEST_F(ChatTurnTool, AFailureEndsWithItsTextAndExitOne) {
    fake_.enqueue(pet::test::error_reply(401, "bad key"));
    const ToolRun result = run({"你好", "不会发出"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("HTTP 401: bad key"), std::string::npos) << result.err;
    EXPECT_EQ(fake_.request_count(), 1u);
}

TEST_F(ChatTurnTool, StopAfterTheFirstPiece) {
    fake_.enqueue(
        pet::test::sse_reply({pet::test::sse_delta("第一", "")}, 0, FakeReply::End::Stall));
    const ToolRun result = run({"--stop-after-ms", "50", "讲个长故事"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "第一\n");
    EXPECT_NE(result.err.find("已停止"), std::string::npos) << result.err;
}

TEST_F(ChatTurnTool, WebSearchShowsItsStepsOnStderr) {
    // DuckDuckGo's result page served on loopback; Baidu, the fallback, is
    // pointed there too so that nothing leaves the machine.
    FakeChatProvider engine;
    FakeReply page;
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    page.chunks = {{R"(<html><body><div class="result results_links">)"
                    R"(<a class="result__a" href="https://news.test/a">新闻标题</a>)"
                    R"(<a class="result__snippet">今天的消息</a></div></body></html>)",
                    0}};
    engine.enqueue(page);
    extra_environment_ = {
        {"KYV_PET_SEARCH_HOSTS",
         QString::fromStdString(R"({"duckduckgo": ")" + engine.base_url() + R"(", "baidu": ")" +
                                engine.base_url() + R"("})")}};
    write_config(R"(, "web_search": {"enabled": true, "engine": "duckduckgo"})");
    fake_.enqueue(pet::test::completion_reply({{"c1", "web_search", R"({"query": "今日新闻"})"}}));
    fake_.enqueue(pet::test::completion_reply({}));
    fake_.enqueue(pet::test::sse_answer({{"有消息", ""}}));

    const ToolRun result = run({"今天有什么新闻"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "有消息\n");
    const std::vector<std::string> steps = {
        "status: 正在判断是否需要联网…", "status: 🔍 正在搜索：今日新闻",
        "status: \u3000找到 1 条结果", "status: 已获取联网资料，正在组织回答…"};
    std::size_t from = 0;
    for (const std::string& step : steps) {
        const std::size_t at = result.err.find(step + "\n", from);
        ASSERT_NE(at, std::string::npos) << step << " in\n" << result.err;
        from = at + step.size();
    }
    ASSERT_EQ(engine.request_count(), 1u);
    EXPECT_TRUE(engine.requests()[0].path.startsWith("/html/?q="));
    ASSERT_EQ(fake_.request_count(), 3u);
    const QJsonArray answered = fake_.requests()[2].json()["messages"].toArray();
    EXPECT_TRUE(answered[0].toObject()["content"].toString().contains("【联网搜索结果】"));
    EXPECT_TRUE(answered[0].toObject()["content"].toString().contains("https://news.test/a"));
}

}  // namespace
