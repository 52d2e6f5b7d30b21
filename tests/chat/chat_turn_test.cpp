// The headless chat front-end run as a process against the fake provider,
// with the configuration in a private data folder.
#include <string>

#include <gtest/gtest.h>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include "pet/base/data_dir.h"
#include "pet/chat/chat_defaults.h"
#include "pet/chat/chat_memory.h"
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
        const std::string config =
            R"({"chat": {"active_provider": "fake", "providers": {"fake": {"base_url": ")" +
            fake_.base_url() + R"(", "api_key": "sk-child", "timeout": 20}}}})";
        data_.write_file(std::filesystem::relative(pet::data_dir() / "config.json", data_.root()),
                         config);
    }

    ToolRun run(const QStringList& arguments) {
#ifdef CHAT_TURN_PROGRAM
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No credential store of the machine is reached.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kyv-test-bus");
        environment.remove("KYV_PET_INSTANCE");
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

    FakeChatProvider fake_;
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
}

}  // namespace
