// The headless chat front-end run as a process against the fake provider,
// with the configuration in a private data folder.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include "pet/base/data_dir.h"
#include "pet/chat/chat_defaults.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/chat_session.h"
#include "pet/chat/session_store.h"
#include "pet/media/catalogue.h"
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
    // The second request carries the first turn as history.
    const QJsonArray messages = requests[1].json()["messages"].toArray();
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0].toObject()["role"].toString(), "system");
    EXPECT_TRUE(messages[0].toObject()["content"].toString().startsWith(
        QString::fromStdString(std::string(pet::chat::DEFAULT_CHAT_SYSTEM_PROMPT)) +
        "\n\n【时间信息】"));
    EXPECT_TRUE(messages[1].toObject()["content"].toString().endsWith("] 你好"));
    EXPECT_EQ(messages[2].toObject()["content"].toString(), "你好");
    EXPECT_EQ(messages[3].toObject()["content"].toString(), "拜拜");
}

TEST_F(ChatTurnTool, FiveTurnsRecallMemoryAndExtractAfterTheFifth) {
    const std::filesystem::path memory =
        pet::chat::memory_path(pet::data_dir(), "", std::string(pet::media::DEFAULT_CHARACTER));
    const std::string recent = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
    data_.write_file(
        std::filesystem::relative(memory, data_.root()),
        pet::json::Json({{"version", 1},
                         {"entries", pet::json::Json::array({{{"id", "e1"},
                                                              {"text", "我最喜欢草莓蛋糕"},
                                                              {"source", "manual"},
                                                              {"layer", "fact"},
                                                              {"created_at", recent},
                                                              {"updated_at", recent},
                                                              {"hits", 1}}})}})
            .dump(2));
    for (int i = 1; i <= 5; ++i) {
        fake_.enqueue(pet::test::sse_answer({{QString("回答%1").arg(i), ""}}));
    }
    fake_.enqueue(pet::test::json_reply(QJsonObject{
        {"choices",
         QJsonArray{QJsonObject{
             {"message",
              QJsonObject{{"role", "assistant"},
                          {"content", R"([{"op":"ADD","text":"我周末去爬山","layer":"fact"}])"}}},
             {"finish_reason", "stop"}}}}}));
    const ToolRun result =
        run({"你好呀小狐狸", "草莓蛋糕好吃吗", "今天有点累", "草莓蛋糕还有吗", "我周末去爬山"});
    EXPECT_EQ(result.exit_code, 0) << result.err;

    ASSERT_TRUE(fake_.wait_for_requests(6));
    const auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), 6u);
    const auto system_of = [&](std::size_t i) {
        return requests[i].json()["messages"].toArray()[0].toObject()["content"].toString();
    };
    EXPECT_FALSE(system_of(0).contains("【相关记忆】"));
    EXPECT_TRUE(system_of(1).contains("【相关记忆】")) << system_of(1).toStdString();
    EXPECT_TRUE(system_of(1).contains("- 我最喜欢草莓蛋糕"));
    EXPECT_FALSE(system_of(2).contains("【相关记忆】"));
    // The fifth request: system, the four earlier turns, the new text.
    EXPECT_EQ(requests[4].json()["messages"].toArray().size(), 10);

    const QJsonObject extraction = requests[5].json();
    EXPECT_EQ(extraction["stream"], QJsonValue(false));
    EXPECT_EQ(extraction["max_tokens"].toInt(), 2048);
    const QString asked = extraction["messages"].toArray()[1].toObject()["content"].toString();
    EXPECT_TRUE(asked.contains("第5轮\n用户：我周末去爬山\n桌宠：回答5")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("- 我最喜欢草莓蛋糕"));

    const std::vector<pet::json::Json> entries = pet::chat::ChatMemory(memory).load();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["text"], "我周末去爬山");
    EXPECT_EQ(entries[0]["source"], "auto");

    const auto sessions =
        pet::chat::SessionStore(pet::data_dir()).list(std::string(pet::media::DEFAULT_CHARACTER));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].messages.size(), 10u);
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

TEST_F(ChatTurnTool, RememberCommandsAreStoredNotSent) {
    const ToolRun result = run({"记住：我不吃辣", "记住: 我不吃辣", "记住："});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out,
              "好，我记住了：我不吃辣\n这条我本来就记得：我不吃辣\n"
              "要记点什么？在「记住：」后面写上内容，比如「记住：我不吃辣」。\n");
    EXPECT_EQ(fake_.request_count(), 0u);

    const std::vector<pet::json::Json> entries =
        pet::chat::ChatMemory(pet::chat::memory_path(pet::data_dir(), "", "vurodadu")).load();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["text"], "我不吃辣");
    EXPECT_EQ(entries[0]["hits"], 2);
    EXPECT_EQ(entries[0]["source"], "manual");

    const auto sessions = pet::chat::SessionStore(pet::data_dir()).list("vurodadu");
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0].messages.size(), 6u) << "each command and its answer are kept";
    EXPECT_EQ(sessions[0].messages[1].content, "好，我记住了：我不吃辣");
}

// The session files of the run's character (the one folder under the root).
std::vector<std::filesystem::path> session_files() {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path root = pet::chat::session_root(pet::data_dir(), "");
    std::error_code error;
    for (const auto& folder : std::filesystem::directory_iterator(root, error)) {
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            out.push_back(file.path());
        }
    }
    return out;
}

TEST_F(ChatTurnTool, TurnsContinueTheNewestSessionUnlessANewOneIsAsked) {
    fake_.enqueue(pet::test::sse_answer({{"你好呀", ""}}));
    fake_.enqueue(pet::test::sse_answer({{"再见啦", ""}}));
    ASSERT_EQ(run({"你好"}).exit_code, 0);
    ASSERT_EQ(run({"再见"}).exit_code, 0);

    const auto files = session_files();
    ASSERT_EQ(files.size(), 1u);
    const std::string text = pet::testing::read_file(files[0]);
    EXPECT_EQ(text.rfind("{\n  \"", 0), 0u) << "indented by two";
    EXPECT_NE(text.back(), '\n') << "no final line end";
    const auto session = pet::chat::ChatSession::from_dict(pet::json::parse(text));
    std::vector<std::string> turns;
    for (const auto& message : session.messages) {
        turns.push_back(message.role + ":" + message.content);
    }
    EXPECT_EQ(turns, (std::vector<std::string>{"user:你好", "assistant:你好呀", "user:再见",
                                               "assistant:再见啦"}));

    fake_.enqueue(pet::test::sse_answer({{"新的", ""}}));
    ASSERT_EQ(run({"--new-session", "重新开始"}).exit_code, 0);
    EXPECT_EQ(session_files().size(), 2u);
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
