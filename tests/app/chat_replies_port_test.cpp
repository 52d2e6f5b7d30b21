// The chat port hands the island's listener to the chat engine's finished
// replies and takes it off at quit, and writes pending memory hits then.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/app/chat_replies_port.h"
#include "pet/chat/chat_memory.h"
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

}  // namespace
