// Which voice and reminder services exist for which switches, the one
// voice channel every feature speaks through, and the self-talk voice:
// a cached file first, synthesis second.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pet/voice/voice_services.h"
#include "tests/support/captured_log.h"

namespace pet::voice {
namespace {

// What the fakes were asked, in order, across every service.
struct Journal {
    std::vector<std::string> calls;
    int channels_made = 0;
    int channels_alive = 0;
};

class FakeChannel : public VoiceChannel {
  public:
    explicit FakeChannel(Journal& journal) : journal_(journal) { ++journal_.channels_alive; }
    ~FakeChannel() override { --journal_.channels_alive; }
    bool running() const override { return running_; }
    void apply_config() override { journal_.calls.push_back("channel.apply"); }
    void start() override {
        running_ = true;
        journal_.calls.push_back("channel.start");
    }
    void stop() override {
        running_ = false;
        journal_.calls.push_back("channel.stop");
    }
    bool channel_idle() const override { return idle; }
    bool speak(const std::string& text, const std::string& tag, bool respect_quiet) override {
        journal_.calls.push_back("speak " + text + " " + tag + (respect_quiet ? " quiet" : ""));
        return true;
    }
    bool play_file(const std::filesystem::path& file, const std::string& tag) override {
        journal_.calls.push_back("play " + file.filename().string() + " " + tag);
        return idle;
    }
    void set_yield_slot(std::function<bool(const std::string&)> yield) override {
        yield_slot = std::move(yield);
    }
    bool idle = true;
    std::function<bool(const std::string&)> yield_slot;

  private:
    Journal& journal_;
    bool running_ = false;
};

class FakeFestival : public FestivalService {
  public:
    explicit FakeFestival(Journal& journal) : journal_(journal) {}
    bool should_speak_at(const std::string& slot) override { return slot == "2026-01-01T10:00"; }
    void stop() override { journal_.calls.push_back("festival.stop"); }

  private:
    Journal& journal_;
};

class FakeSubsystem : public VoiceSubsystem {
  public:
    explicit FakeSubsystem(Journal& journal) : journal_(journal) {}
    std::unique_ptr<VoiceChannel> make_channel() override {
        ++journal_.channels_made;
        auto channel = std::make_unique<FakeChannel>(journal_);
        channel->idle = channel_idle;
        last_channel = channel.get();
        return channel;
    }
    std::unique_ptr<FestivalService> make_festival() override {
        return std::make_unique<FakeFestival>(journal_);
    }
    std::unique_ptr<ChatReplyReader> make_reply_reader(ChatReplyReaderHooks hooks) {
        reader_hooks = std::move(hooks);
        journal_.calls.push_back("reader.make");
        return std::make_unique<ChatReplyReader>();
    }
    std::optional<std::filesystem::path> self_talk_voice_file(const std::string& text) override {
        if (cached.count(text) == 0) {
            return std::nullopt;
        }
        return std::filesystem::path("/cache/self_talk_voice") / (text + ".mp3");
    }
    bool open_todo_panel(TimedService&, std::function<void()> finished) override {
        if (finished) {
            close_panel = std::move(finished);
        }
        return true;
    }
    bool channel_idle = true;
    std::set<std::string> cached;
    FakeChannel* last_channel = nullptr;
    ChatReplyReaderHooks reader_hooks;
    std::function<void()> close_panel;

  private:
    Journal& journal_;
};

class VoiceServicesTest : public ::testing::Test {
  protected:
    Journal journal_;
    std::shared_ptr<FakeSubsystem> subsystem_ = std::make_shared<FakeSubsystem>(journal_);
    std::set<std::string> modules_ = {"todo", "festival", "divination", "voice", "chat"};
    std::map<std::string, bool> flags_;
    std::pair<bool, bool> divination_ = {true, false};
    std::vector<SelfTalkVoiceView> views_;
    std::vector<std::string> bubbles_;

    std::unique_ptr<VoiceServices> make() {
        VoiceDeps deps;
        deps.subsystem = subsystem_;
        deps.make_reply_reader = [subsystem = subsystem_](ChatReplyReaderHooks hooks) {
            return subsystem->make_reply_reader(std::move(hooks));
        };
        deps.module_active = [this](std::string_view module) {
            return modules_.count(std::string(module)) > 0;
        };
        deps.flag = [this](std::string_view key, bool fallback) {
            const auto found = flags_.find(std::string(key));
            return found == flags_.end() ? fallback : found->second;
        };
        deps.save_flag = [this](std::string_view key, bool value) {
            flags_[std::string(key)] = value;
        };
        deps.divination_enabled_speak = [this] { return divination_; };
        deps.self_talk_views = [this] { return views_; };
        deps.show_bubble = [this](const std::string& text, int) { bubbles_.push_back(text); };
        return std::make_unique<VoiceServices>(std::move(deps));
    }
};

TEST_F(VoiceServicesTest, TheChannelIsWantedOnlyWhileVoiceIsOnAndSomethingSpeaks) {
    struct Case {
        const char* name;
        std::set<std::string> modules_off;
        std::map<std::string, bool> flags;
        std::pair<bool, bool> divination;
        std::vector<SelfTalkVoiceView> views;
        bool chime;
    };
    const std::vector<Case> cases = {
        {"all off (the to-do reminder is on by default)", {}, {}, {true, false}, {}, false},
        {"chime switch", {}, {{"voice_chime_enabled", true}}, {true, false}, {}, true},
        {"to-do voice", {}, {{"todo_reminder_speak", true}}, {true, false}, {}, true},
        {"to-do voice with reminders off",
         {},
         {{"todo_reminder_speak", true}, {"todo_reminder_enabled", false}},
         {true, false},
         {},
         false},
        {"festival voice without festival reminders",
         {},
         {{"festival_reminder_speak", true}},
         {true, false},
         {},
         false},
        {"festival voice",
         {},
         {{"festival_reminder_speak", true}, {"festival_reminder_enabled", true}},
         {true, false},
         {},
         true},
        {"daily-fortune voice", {}, {}, {true, true}, {}, true},
        {"daily-fortune voice, fortune off", {}, {}, {false, true}, {}, false},
        {"daily-fortune voice, module off", {"divination"}, {}, {true, true}, {}, false},
        {"self-talk voice on one pet of two",
         {},
         {},
         {true, false},
         {{true, false, true}, {true, true, true}},
         true},
        {"self-talk voice needs click lines shown",
         {},
         {},
         {true, false},
         {{true, true, false}},
         false},
        {"an unreadable view is skipped", {}, {}, {true, false}, {{false, true, true}}, false},
        {"reply reading", {}, {{"chat_reply_voice_enabled", true}}, {true, false}, {}, true},
        {"reply reading without chat",
         {"chat"},
         {{"chat_reply_voice_enabled", true}},
         {true, false},
         {},
         false},
        {"module voice off", {"voice"}, {{"voice_chime_enabled", true}}, {true, true}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modules_ = {"todo", "festival", "divination", "voice", "chat"};
        for (const auto& off : c.modules_off) {
            modules_.erase(off);
        }
        flags_ = c.flags;
        divination_ = c.divination;
        views_ = c.views;
        auto voice = make();
        EXPECT_EQ(voice->chime_wanted(), c.chime);
        voice->sync();
        EXPECT_EQ(voice->channel() != nullptr, c.chime);
    }
}

TEST_F(VoiceServicesTest, ServicesComeAndGoWithTheirSwitches) {
    divination_ = {true, true};
    auto voice = make();
    voice->sync();
    ASSERT_NE(voice->channel(), nullptr);
    EXPECT_NE(voice->todo(), nullptr);
    EXPECT_NE(voice->divination(), nullptr);
    // Festival reminders are off by default: nothing of them is built.
    EXPECT_EQ(voice->festival(), nullptr);
    EXPECT_EQ(journal_.channels_made, 1);

    // The fortune's voice off: the next sync stops and drops the channel.
    divination_ = {true, false};
    voice->sync();
    EXPECT_EQ(voice->channel(), nullptr);
    EXPECT_EQ(journal_.channels_alive, 0);
    EXPECT_EQ(journal_.calls.back(), "channel.stop");

    // The to-do panel keeps its service while reminders are off, until
    // the next sync after it closed.
    voice->open_todo_panel();
    flags_["todo_reminder_enabled"] = false;
    voice->sync();
    EXPECT_NE(voice->todo(), nullptr);
    subsystem_->close_panel();
    voice->sync();
    EXPECT_EQ(voice->todo(), nullptr);

    // The menu switch saves and re-syncs; the fortune off shows where to
    // switch it on.
    voice->toggle_festival();
    EXPECT_TRUE(flags_["festival_reminder_enabled"]);
    EXPECT_NE(voice->festival(), nullptr);
    divination_ = {false, false};
    voice->sync();
    EXPECT_EQ(voice->divination(), nullptr);
}

TEST_F(VoiceServicesTest, EveryVoiceGoesThroughTheOneChannelAndOnlyWhileVoiceIsOn) {
    modules_.erase("voice");
    auto voice = make();
    EXPECT_EQ(voice->ensure_audio_channel(), nullptr);
    EXPECT_FALSE(voice->say_self_talk("你好"));
    EXPECT_FALSE(voice->speak_chat_reply("好的"));
    EXPECT_EQ(journal_.channels_made, 0);

    modules_.insert("voice");
    // Reply reading on while the chime is off: no channel yet counts as
    // idle, and the first sentence makes one, configured before it speaks,
    // which do-not-disturb does not silence.
    EXPECT_TRUE(voice->chat_reply_channel_idle());
    EXPECT_TRUE(voice->speak_chat_reply("第一句"));
    EXPECT_EQ(journal_.calls, (std::vector<std::string>{"channel.apply", "speak 第一句 回复朗读"}));
    VoiceChannel* channel = voice->ensure_audio_channel();
    EXPECT_EQ(channel, voice->channel());
    EXPECT_EQ(journal_.channels_made, 1);

    // A running channel is not re-read (its pre-synthesized slot stays).
    channel->start();
    journal_.calls.clear();
    voice->ensure_audio_channel();
    EXPECT_TRUE(journal_.calls.empty());

    // The chime gives up a slot the festival speaks in.
    flags_ = {{"festival_reminder_enabled", true}, {"voice_chime_enabled", true}};
    voice->sync();
    ASSERT_NE(subsystem_->last_channel, nullptr);
    EXPECT_TRUE(subsystem_->last_channel->yield_slot("2026-01-01T10:00"));
    EXPECT_FALSE(subsystem_->last_channel->yield_slot("2026-01-01T11:00"));
}

TEST_F(VoiceServicesTest, SelfTalkPlaysTheCachedFileFirstAndSynthesizesOtherwise) {
    auto voice = make();
    subsystem_->cached = {"早上好"};
    pet::testing::CapturedLog log;
    EXPECT_FALSE(voice->say_self_talk("  \n"));
    EXPECT_TRUE(voice->say_self_talk(" 早上好 "));
    EXPECT_EQ(journal_.calls.back(), "play 早上好.mp3 点击自言自语");
    EXPECT_EQ(log.count_containing("播放预缓存台词 早上好.mp3（本地，不走网络）"), 1);

    // A busy channel refuses the file without queueing: the text goes to
    // synthesis, which waits in the channel's one queue place.
    subsystem_->last_channel->start();
    subsystem_->last_channel->idle = false;
    journal_.calls.clear();
    EXPECT_TRUE(voice->say_self_talk("早上好"));
    EXPECT_EQ(journal_.calls, (std::vector<std::string>{"play 早上好.mp3 点击自言自语",
                                                        "speak 早上好 点击自言自语"}));
    journal_.calls.clear();
    EXPECT_TRUE(voice->say_self_talk("晚安"));
    EXPECT_EQ(journal_.calls, std::vector<std::string>{"speak 晚安 点击自言自语"});
}

TEST_F(VoiceServicesTest, ReplyReadingFollowsItsSwitchAndLeavesBeforeTheChannelCloses) {
    flags_ = {{"chat_reply_voice_enabled", true}};
    auto voice = make();
    voice->sync();
    ASSERT_NE(voice->reply_reader(), nullptr);
    ASSERT_TRUE(subsystem_->reader_hooks.enabled);
    EXPECT_TRUE(subsystem_->reader_hooks.enabled());
    subsystem_->last_channel->idle = false;
    EXPECT_FALSE(subsystem_->reader_hooks.channel_idle());

    flags_.clear();
    journal_.calls.clear();
    voice->sync();
    EXPECT_EQ(voice->reply_reader(), nullptr);
    EXPECT_EQ(voice->channel(), nullptr);
    EXPECT_EQ(journal_.calls, std::vector<std::string>{"channel.stop"});
}

TEST_F(VoiceServicesTest, RequestsForAnInactiveModuleAreLoggedAndIgnored) {
    modules_.clear();
    auto voice = make();
    pet::testing::CapturedLog log;
    voice->festival_now();
    voice->divination_draw();
    voice->open_todo_panel();
    EXPECT_EQ(log.count_containing("节日模块未激活，忽略「今日节日」请求"), 1);
    EXPECT_EQ(log.count_containing("抽签模块未激活，忽略「抽支签」请求"), 1);
    EXPECT_EQ(log.count_containing("待办模块未激活，忽略「待办提醒」请求"), 1);
    EXPECT_EQ(voice->festival(), nullptr);
    EXPECT_EQ(voice->todo(), nullptr);
    EXPECT_FALSE(voice->precache("启动时"));
}

class SwitchedOffFortune : public FakeSubsystem {
  public:
    using FakeSubsystem::FakeSubsystem;
    std::unique_ptr<DivinationService> make_divination() override {
        struct Off : DivinationService {
            bool draw_now() override { return false; }
        };
        return std::make_unique<Off>();
    }
};

TEST_F(VoiceServicesTest, DrawingASwitchedOffFortuneSaysWhereToSwitchItOn) {
    subsystem_ = std::make_shared<SwitchedOffFortune>(journal_);
    auto voice = make();
    voice->divination_draw();
    EXPECT_EQ(bubbles_, std::vector<std::string>{"每日一签已关闭 · 设置 → 互动 · 趣味 里打开"});
}

}  // namespace
}  // namespace pet::voice
