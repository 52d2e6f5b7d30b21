// The headless chat front-end run as a process against the fake provider,
// with the configuration in a private data folder.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include "pet/base/data_dir.h"
#include "pet/chat/chat_defaults.h"
#include "pet/chat/chat_session.h"
#include "pet/chat/session_store.h"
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

}  // namespace
