#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pet/chat/chat_reply_reader.h"
#include "pet/chat/chat_service.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/process_events_until.h"

namespace {

using pet::chat::ChatReplyReader;

// A voice channel, a switch and a scheduler the test drives: time moves
// only when the test runs the due calls.
class ReaderRig {
  public:
    ReaderRig() {
        ChatReplyReader::Hooks hooks;
        hooks.speak = [this](const std::string& sentence) {
            if (speak_throws) {
                throw std::runtime_error("合成失败");
            }
            spoken.push_back({now, sentence});
            return true;
        };
        hooks.channel_idle = [this] { return idle; };
        hooks.enabled = [this] {
            if (switch_throws) {
                throw std::runtime_error("坏配置");
            }
            return enabled;
        };
        hooks.schedule = [this](int ms, std::function<void()> call) {
            due.push_back({now + ms, std::move(call)});
        };
        reader = std::make_unique<ChatReplyReader>(std::move(hooks));
    }

    // Runs every call due up to `until`, in time order.
    void run_until(int until) {
        while (true) {
            auto next = due.end();
            for (auto it = due.begin(); it != due.end(); ++it) {
                if (it->first <= until && (next == due.end() || it->first < next->first)) {
                    next = it;
                }
            }
            if (next == due.end()) {
                break;
            }
            now = next->first;
            auto call = std::move(next->second);
            due.erase(next);
            call();
        }
        now = until;
    }

    std::vector<std::pair<int, std::string>> spoken;
    std::vector<std::pair<int, std::function<void()>>> due;
    int now = 0;
    bool idle = true;
    bool enabled = true;
    bool speak_throws = false;
    bool switch_throws = false;
    std::unique_ptr<ChatReplyReader> reader;
};

using Spoken = std::vector<std::pair<int, std::string>>;

TEST(ChatReplyReader, OneSentenceAtATimeOnlyWhileTheChannelIsIdle) {
    ReaderRig rig;
    rig.reader->feed("第一句。第二句。第三句。");
    rig.run_until(1000);
    EXPECT_EQ(rig.spoken, (Spoken{{0, "第一句。"}, {250, "第二句。"}, {500, "第三句。"}}));
    EXPECT_TRUE(rig.due.empty()) << "idle, the reader holds no timer";

    rig.spoken.clear();
    rig.idle = false;
    rig.reader->feed("甲。乙。");
    rig.run_until(1900);
    EXPECT_TRUE(rig.spoken.empty());
    EXPECT_EQ(rig.due.size(), 1u) << "one re-check at a time while busy";
    rig.idle = true;
    rig.run_until(3000);
    EXPECT_EQ(rig.spoken, (Spoken{{2000, "甲。"}, {2250, "乙。"}}));
}

TEST(ChatReplyReader, ANewReplyReplacesTheRestAndAnUnspeakableOneChangesNothing) {
    ReaderRig rig;
    rig.reader->feed("旧一。旧二。旧三。");
    EXPECT_EQ(rig.reader->pending(), 2);
    rig.reader->feed("新一。新二。");
    rig.run_until(1000);
    // A pump scheduled before the new reply runs too; it still hands over
    // one sentence only.
    ASSERT_GE(rig.spoken.size(), 3u);
    EXPECT_EQ(rig.spoken[0].second, "旧一。");
    EXPECT_EQ(rig.spoken[1].second, "新一。");
    EXPECT_EQ(rig.spoken[2].second, "新二。");
    EXPECT_EQ(rig.spoken.size(), 3u);

    rig.spoken.clear();
    rig.reader->feed("甲。乙。");
    rig.reader->feed("![](only.png)");
    EXPECT_EQ(rig.reader->pending(), 1) << "a reply empty after cleaning leaves the reading";
    rig.reader->feed("```\nx = 1\n```");
    rig.run_until(3000);
    EXPECT_EQ(rig.spoken.back().second, "代码略");
}

TEST(ChatReplyReader, TheSwitchIsReadAtEveryStep) {
    ReaderRig rig;
    rig.reader->feed("一。二。三。");
    rig.enabled = false;
    rig.run_until(1000);
    EXPECT_EQ(rig.spoken, (Spoken{{0, "一。"}}));
    EXPECT_EQ(rig.reader->pending(), 0);
    rig.reader->feed("四。");
    EXPECT_EQ(rig.spoken.size(), 1u) << "off: the reply is ignored";

    pet::testing::CapturedLog log;
    rig.enabled = true;
    rig.switch_throws = true;
    EXPECT_FALSE(rig.reader->enabled());
    rig.reader->feed("五。");
    EXPECT_EQ(rig.spoken.size(), 1u);
    EXPECT_GE(log.count_containing("读取「助手回复朗读」开关失败，按关闭处理"), 1);
}

TEST(ChatReplyReader, AFailedSentenceIsLoggedAndTheNextFollows) {
    ReaderRig rig;
    pet::testing::CapturedLog log;
    rig.speak_throws = true;
    rig.reader->feed("坏的一句。好的一句。");
    rig.speak_throws = false;
    rig.run_until(1000);
    EXPECT_EQ(rig.spoken, (Spoken{{250, "好的一句。"}}));
    EXPECT_EQ(log.count_containing("送朗读句失败：坏的一句。"), 1);
}

TEST(ChatReplyReader, StopVoidsPumpsScheduledBeforeIt) {
    ReaderRig rig;
    EXPECT_TRUE(rig.reader->start());
    EXPECT_FALSE(rig.reader->start());
    EXPECT_TRUE(rig.reader->subscribed());
    rig.reader->feed("一。二。三。");
    rig.reader->stop();
    EXPECT_FALSE(rig.reader->subscribed());
    EXPECT_EQ(rig.reader->pending(), 0);
    EXPECT_TRUE(rig.reader->start());
    rig.reader->feed("四。五。");
    // Both the old pump and the new one are due at 250; only the new one
    // hands a sentence over.
    rig.run_until(250);
    EXPECT_EQ(rig.spoken, (Spoken{{0, "一。"}, {0, "四。"}, {250, "五。"}}));

    // The reader goes; a delayed call that fires later does nothing.
    rig.reader->feed("六。七。");
    rig.reader.reset();
    rig.run_until(1000);
    EXPECT_EQ(rig.spoken.back().second, "六。");
}

TEST(ChatReplyReader, SubscribedItReadsWhatAChatServiceFinishes) {
    pet::test::FakeChatProvider fake;
    fake.enqueue(
        pet::test::sse_answer({{QStringLiteral("你好呀。"), {}}, {QStringLiteral("再见！"), {}}}));
    pet::chat::ProviderConfig entry("fake");
    entry.base_url = fake.base_url();
    entry.api_key = "sk-test";
    const pet::json::Json ask = pet::json::Json::array({{{"role", "user"}, {"content", "hi"}}});

    ReaderRig rig;
    ASSERT_TRUE(rig.reader->start());
    pet::chat::ChatService service;
    service.send(ask, entry);
    ASSERT_TRUE(pet::testing::process_events_until([&] { return !rig.spoken.empty(); }, 10000));
    EXPECT_EQ(rig.spoken.front().second, "你好呀。");
    EXPECT_EQ(rig.reader->pending(), 1);

    rig.reader->stop();
    rig.spoken.clear();
    fake.enqueue(pet::test::sse_answer({{QStringLiteral("没人听。"), {}}}));
    bool finished = false;
    QObject::connect(&service, &pet::chat::ChatService::finished,
                     [&](const QString&, const QString&) { finished = true; });
    service.send(ask, entry);
    ASSERT_TRUE(pet::testing::process_events_until([&] { return finished; }, 10000));
    EXPECT_TRUE(rig.spoken.empty()) << "stopped, the reader hears no reply";
}

}  // namespace
