// The chat port hands the island's listener to the chat engine's finished
// replies and takes it off at quit, writes pending memory hits then, keeps
// look answers in the newest session, ends the memory extractions and
// closes the session writers.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pet/app/chat_replies_port.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/extraction_runner.h"
#include "pet/chat/session_store.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace {

using pet::chat::ChatService;

// Runs one request to its end.
void finish_one_reply(pet::test::FakeChatProvider& fake, ChatService& service,
                      const std::string& id) {
    bool ended = false;
    const auto connection = QObject::connect(
        &service, &ChatService::finished,
        [&](const QString& done, const QString&) { ended = ended || done.toStdString() == id; });
    pet::chat::ProviderConfig config("fake");
    config.base_url = fake.base_url();
    service.send(pet::json::Json::array({{{"role", "user"}, {"content", "hi"}}}), config, id);
    EXPECT_TRUE(pet::testing::process_events_until([&] { return ended; }, 10000));
    EXPECT_TRUE(
        pet::testing::process_events_until([&] { return !service.has_running_workers(); }, 10000));
    QObject::disconnect(connection);
}

TEST(ChatRepliesPort, IslandListenerHearsRepliesUntilQuit) {
    pet::test::FakeChatProvider fake;
    fake.set_default_reply(pet::test::sse_answer({{"答", ""}}));
    ChatService service;
    pet::app::ChatRepliesPort port;
    std::vector<std::string> heard;
    port.subscribe_replies([&](const std::string& text) { heard.push_back("first " + text); });
    // A second subscription replaces the first.
    port.subscribe_replies([&](const std::string& text) { heard.push_back("island " + text); });
    finish_one_reply(fake, service, "a");
    EXPECT_EQ(heard, std::vector<std::string>{"island 答"});

    port.remove_reply_listener();
    finish_one_reply(fake, service, "b");
    EXPECT_EQ(heard, std::vector<std::string>{"island 答"});
    port.remove_reply_listener();  // twice is harmless
}

TEST(ChatRepliesPort, QuitWritesHitsStillInsideTheirDebounce) {
    pet::testing::TempDataDir data;
    pet::chat::ChatMemoryOptions options;
    options.monotonic = [] { return 100.0; };  // the minute never passes
    pet::chat::ChatMemory memory(data.root() / "memory.json", options);
    const auto added = memory.add("我养猫");
    ASSERT_TRUE(added);
    const std::string id = added->first["id"];
    memory.note_recalled({id});
    ASSERT_TRUE(memory.flush_hits(10.0));
    memory.note_recalled({id});

    pet::app::ChatRepliesPort port;
    port.flush_memory_hits(10.0);
    EXPECT_EQ(pet::chat::ChatMemory(data.root() / "memory.json").load()[0]["hits"], 3);
}

TEST(ChatRepliesPort, QuitCancelsARunningExtractionAndRefusesNewOnes) {
    auto& runner = pet::chat::ExtractionRunner::process_wide();
    std::atomic<bool> saw_cancel{false};
    ASSERT_TRUE(runner.start([&](const std::atomic<bool>& cancel, pet::chat::ResponseHolder&) {
        while (!cancel.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        saw_cancel = true;
    }));

    pet::app::ChatRepliesPort port;
    EXPECT_TRUE(port.stop_memory_extraction(10.0));
    EXPECT_TRUE(saw_cancel.load());
    EXPECT_EQ(runner.running(), 0u);
    EXPECT_FALSE(runner.start([](const std::atomic<bool>&, pet::chat::ResponseHolder&) {}));
}

pet::app::ChatRepliesPort::LookTargetSource look_target(const std::filesystem::path& dir) {
    return [dir] {
        return std::optional<pet::app::LookSessionTarget>(
            pet::app::LookSessionTarget{dir, "slot-0", "cat", "fake", "提示"});
    };
}

std::vector<std::string> turns_of(const pet::chat::ChatSession& session) {
    std::vector<std::string> out;
    for (const auto& message : session.messages) {
        out.push_back(message.role + ":" + message.content);
    }
    return out;
}

TEST(ChatRepliesPort, LookAnswersLandInTheCharactersNewestSession) {
    pet::testing::TempDataDir data;
    const std::filesystem::path dir = data.config_home();
    pet::app::ChatRepliesPort port(look_target(dir));
    port.sync_look_to_chat("这是什么", "  \n ");
    pet::chat::SessionStore store(dir);
    EXPECT_TRUE(store.list("cat").empty()) << "a blank reply is ignored";

    port.sync_look_to_chat("这是什么", "一张图");
    port.sync_look_to_chat("还有呢", "一只猫");
    const auto sessions = store.list("cat");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].provider_id, "fake");
    EXPECT_EQ(sessions[0].system_prompt, "提示");
    EXPECT_EQ(turns_of(sessions[0]), (std::vector<std::string>{"user:这是什么", "assistant:一张图",
                                                               "user:还有呢", "assistant:一只猫"}));
    EXPECT_TRUE(store.flush());
}

// Closing the writers is for good, hence a child of its own.
PET_TEST_CHILD(close_writers_at_quit) {
    pet::app::ChatRepliesPort port(look_target(args.at(0)));
    port.sync_look_to_chat("问", "答");
    CHILD_CHECK(port.close_session_writers(10.0));
    pet::chat::SessionStore store(args.at(0));
    const auto sessions = store.list("cat");
    CHILD_CHECK(sessions.size() == 1);
    CHILD_CHECK(sessions[0].messages.size() == 2);
    auto session = sessions[0];
    CHILD_CHECK(!store.save(session));
    return 0;
}

TEST(ChatRepliesPort, QuitClosesTheSessionWritersAfterTheyWrote) {
    pet::testing::TempDataDir data;
    auto child =
        pet::testing::ChildProcess::start("close_writers_at_quit", {data.config_home().string()});
    EXPECT_EQ(child.wait_for(30.0), 0);
}

}  // namespace
