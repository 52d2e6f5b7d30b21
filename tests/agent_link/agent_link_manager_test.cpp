// The agent link manager over a recording surface, a fake clock and
// timers that follow it: custom agents' monitors are real, their signals
// are raised by the test as the monitors' poll threads would.
#include <QFileInfo>
#include <QString>

#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/base_agent_monitor.h"
#include "pet/agent_link/kyv_monitor.h"
#include "pet/config/config.h"
#include "tests/agent_link/link_test_doubles.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace pet::agent_link {
namespace {

using json::Json;
using testing::ClockedLinkTimers;
using testing::FakeClock;
using testing::RecordingLinkSurface;

const QString BOT = QStringLiteral("bot");
const QString HELPER = QStringLiteral("helper");

class AgentLinkManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cfg_ = std::make_shared<Config>(data_.config_home(), std::string(),
                                        std::make_shared<testing::FakeCredentialStore>());
        const std::filesystem::path sounds = data_.root() / "sounds";
        std::filesystem::create_directories(sounds);
        for (const char* name : {"start", "done", "error"}) {
            std::ofstream(sounds / (std::string(name) + ".wav")) << "RIFF";
        }
        sounds_dir_ = sounds;
        link_ = Json{
            {"sound_enabled", true},
            {"custom_agents",
             Json::array({Json{{"key", "bot"}, {"name", "Bot"}, {"path", file(BOT)}},
                          Json{{"key", "helper"}, {"name", "Helper"}, {"path", file(HELPER)}}})},
            {"bot", true},
            {"helper", true},
        };
        cfg_->set("dialogue_mode", "custom");
    }

    void TearDown() override {
        if (manager_) {
            manager_->shutdown();
        }
    }

    std::string file(const QString& key) const {
        return (data_.root() / (key.toStdString() + ".jsonl")).string();
    }

    void start_manager() {
        cfg_->set("agent_link", link_);
        ASSERT_TRUE(cfg_->save());
        manager_ = std::make_unique<AgentLinkManager>(testing::recorded_manager_deps(
            surface_, cfg_, clock_, &timers_, &played_, sounds_dir_));
    }

    int gen(const QString& key) const { return manager_->monitor(key)->emit_generation(); }

    // One state as the agent's monitor emits it.
    void state(const QString& key, const QString& word, const QString& owner = {}) {
        state_at(key, word, gen(key), owner);
    }
    void state_at(const QString& key, const QString& word, int generation,
                  const QString& owner = {}) {
        BaseAgentMonitor* monitor = manager_->monitor(key);
        emit monitor->state_event(
            AgentEvent{key, AgentEventKind::State, generation, word, {}, owner});
    }
    void tool(const QString& key, const QString& name) {
        BaseAgentMonitor* monitor = manager_->monitor(key);
        emit monitor->activity_event(AgentEvent{key, AgentEventKind::Tool, gen(key), {}, name, {}});
    }
    void record(const QString& key, const Json& raw) {
        emit manager_->monitor(key)->raw_record(key, raw);
    }
    void advance(double seconds) { timers_->advance(seconds); }

    testing::TempDataDir data_;
    std::shared_ptr<Config> cfg_;
    std::filesystem::path sounds_dir_;
    Json link_;
    FakeClock clock_;
    ClockedLinkTimers* timers_ = nullptr;
    RecordingLinkSurface surface_;
    std::vector<QString> played_;
    std::unique_ptr<AgentLinkManager> manager_;
};

TEST_F(AgentLinkManagerTest, ATurnPlaysOneStartSoundRotatesAnimationsAndEndsWithItsCheck) {
    testing::CapturedLog log;
    start_manager();
    state(BOT, "thinking");
    EXPECT_EQ(played_, std::vector<QString>{"start"});
    EXPECT_EQ(surface_.anims(), std::vector<QString>{"anim 写代码"});
    EXPECT_EQ(surface_.bubbles(), std::vector<QString>{"bubble Bot 正在深度烧烤……"});
    EXPECT_EQ(log.count_containing("Agent 状态变更 [bot]: thinking"), 1);

    // The pet asks for the next animation whenever one ends: every third a
    // break.
    ASSERT_TRUE(surface_.next_provider);
    std::vector<QString> chain;
    for (int i = 0; i < 5; ++i) {
        chain.push_back(surface_.next_provider().value_or("-"));
    }
    EXPECT_EQ(chain,
              (std::vector<QString>{"吃Token", "轻快记录", "吃Token", "写代码", "轻快记录"}));

    advance(2.5);
    state(BOT, "working");
    EXPECT_EQ(played_.size(), 1u) << "thinking → working is no new start";
    EXPECT_EQ(surface_.bubbles().size(), 1u);

    advance(3.0);
    const std::size_t before = surface_.calls.size();
    state(BOT, "attention");  // a Stop after work
    advance(0.79);
    EXPECT_EQ(surface_.calls.size(), before) << "the end is confirmed only after 800 ms";
    advance(0.02);
    EXPECT_EQ(surface_.calls.back(), "bubble Bot 那边停了，结果怎么样要主人自己看一眼哦");
    EXPECT_EQ(surface_.calls.at(surface_.calls.size() - 2), "idle");
    EXPECT_EQ(played_, (std::vector<QString>{"start", "done"}));

    // Back at rest, the next turn starts with the first main animation.
    EXPECT_FALSE(surface_.next_provider());
    advance(3.0);
    state(BOT, "working");
    EXPECT_EQ(surface_.anims().back(), "anim 写代码");
}

TEST_F(AgentLinkManagerTest, ActivityBubblesKeepTheirDistances) {
    start_manager();
    struct Step {
        double at;
        QString agent;
        QString tool;
        QString shown;  // empty: no bubble
    };
    const Step steps[] = {
        {0.0, BOT, "Bash", "Bot 正在跑命令…"},
        {5.0, BOT, "Read", ""},  // any label within 10 s
        {11.0, BOT, "Read", "Bot 正在读文件…"},
        {14.0, HELPER, "Grep", ""},  // any agent within 8 s
        {22.0, BOT, "Read", ""},     // the same label within 60 s
        {22.5, HELPER, "mystery_tool", "Helper 正在调用工具…"},
        {40.0, BOT, "Bash", "Bot 正在跑命令…"},
    };
    double now = 0.0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        advance(step.at - now);
        now = step.at;
        const std::size_t before = surface_.bubbles().size();
        tool(step.agent, step.tool);
        if (step.shown.isEmpty()) {
            EXPECT_EQ(surface_.bubbles().size(), before);
        } else {
            ASSERT_EQ(surface_.bubbles().size(), before + 1);
            EXPECT_EQ(surface_.bubbles().back(), "bubble " + step.shown);
        }
    }
}

TEST_F(AgentLinkManagerTest, SignalsOfAnEarlierMonitorStartAreDropped) {
    testing::CapturedLog log;
    start_manager();
    const int old = gen(BOT);
    ASSERT_TRUE(manager_->set_enabled(BOT, false));
    ASSERT_TRUE(manager_->set_enabled(BOT, true));
    ASSERT_NE(gen(BOT), old);
    state_at(BOT, "thinking", old);
    EXPECT_TRUE(surface_.anims().empty());
    EXPECT_EQ(log.count_containing("Agent 状态变更"), 0);
    EXPECT_FALSE(manager_->any_busy());
    state(BOT, "thinking");
    EXPECT_TRUE(manager_->any_busy());
}

TEST_F(AgentLinkManagerTest, AnAgentSwitchedOffWhilePausedStaysOff) {
    start_manager();
    manager_->pause();
    ASSERT_TRUE(manager_->set_enabled(BOT, false));
    manager_->resume();
    EXPECT_FALSE(manager_->monitor(BOT)->running());
    EXPECT_TRUE(manager_->monitor(HELPER)->is_running());
    manager_->apply_config();
    EXPECT_FALSE(manager_->monitor(BOT)->running());
    EXPECT_FALSE(cfg_->get("agent_link")["bot"].get<bool>());
}

TEST_F(AgentLinkManagerTest, ApplyingTheSameConfigurationTwiceStartsNothingTwice) {
    start_manager();
    const int first = gen(BOT);
    manager_->apply_config();
    manager_->apply_config();
    EXPECT_EQ(gen(BOT), first);
}

TEST_F(AgentLinkManagerTest, TwoAgentsStartingWithinTheCooldownPlayOneSound) {
    start_manager();
    state(BOT, "thinking");
    advance(1.0);
    state(HELPER, "working");
    EXPECT_EQ(played_.size(), 1u);
    advance(1.5);
    state(BOT, "error");
    EXPECT_EQ(played_, (std::vector<QString>{"start", "error"}));
}

TEST_F(AgentLinkManagerTest, AnImportantBubbleWaitsForAHeldBubblePlaceAtMostFourRetries) {
    struct Case {
        double hold_s;
        bool shown;
    };
    for (const Case c : {Case{6.0, true}, Case{15.0, false}}) {
        SCOPED_TRACE(c.hold_s);
        TearDown();
        manager_.reset();
        surface_ = RecordingLinkSurface();
        start_manager();
        const double until = clock_.now() + c.hold_s;
        FakeClock clock = clock_;
        surface_.reserved = [clock, until] { return clock.now() < until; };
        state(BOT, "error");  // after rest: the error bubble, important
        advance(30.0);
        const std::vector<QString> bubbles = surface_.bubbles();
        EXPECT_EQ(bubbles.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(timers_->pending(), 0u);
    }
}

TEST_F(AgentLinkManagerTest, OrdinaryBubblesGiveWayToAlertsAndReservedPlaces) {
    start_manager();
    surface_.alert = true;
    state(BOT, "thinking");
    surface_.alert = false;
    surface_.reserved = [] { return true; };
    state(HELPER, "thinking");
    advance(20.0);
    EXPECT_TRUE(surface_.bubbles().empty());
    EXPECT_EQ(surface_.anims().size(), 2u);
}

TEST_F(AgentLinkManagerTest, AHiddenPetHearsNothingAndItsCompletionGoesToTheIsland) {
    start_manager();
    surface_.shown = false;
    surface_.takes_redirect = true;
    state(BOT, "working");
    advance(3.0);
    state(BOT, "idle");
    advance(1.0);
    EXPECT_TRUE(played_.empty());
    EXPECT_TRUE(surface_.anims().empty());
    EXPECT_EQ(surface_.calls.back(), "redirect Bot 干完活啦，去看看成果吧～");
}

// How the states of an agent's writers become the pet's.
TEST_F(AgentLinkManagerTest, WriterEdgeCases) {
    struct Step {
        double wait;
        QString state;
        QString owner;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool busy_after;
        std::vector<QString> sounds;
        // The calls after the last step and 1 s more, in order.
        std::vector<QString> tail;
    };
    const std::vector<Case> cases = {
        {"A idle while B works: A's turn ends, the pet keeps working",
         {{0, "working", "A"}, {0, "working", "B"}, {3, "idle", "A"}},
         true,
         {"start", "done"},
         {"bubble Bot 干完活啦，去看看成果吧～"}},
        {"B's new work does not cancel A's pending end",
         {{0, "working", "A"}, {0, "working", "B"}, {3, "idle", "A"}, {0.3, "thinking", "B"}},
         true,
         {"start", "done"},
         {"bubble Bot 干完活啦，去看看成果吧～"}},
        {"A's own new work cancels it",
         {{0, "working", "A"}, {0, "working", "B"}, {3, "idle", "A"}, {0.3, "working", "A"}},
         true,
         {"start"},
         {}},
        {"error then work keeps the failure: no done sound, the attention text",
         {{0, "working", ""}, {3, "error", ""}, {0.3, "working", ""}, {4, "idle", ""}},
         false,
         {"start", "error"},
         {"idle", "bubble Bot 那边停了，结果怎么样要主人自己看一眼哦"}},
        {"a failure after the turn ended belongs to it; the next turn is clean",
         {{0, "working", ""},
          {3, "idle", ""},
          {0.3, "error", ""},
          {3, "working", ""},
          {3, "idle", ""}},
         false,
         {"start", "error", "start", "done"},
         {"idle", "bubble Bot 干完活啦，去看看成果吧～"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        manager_.reset();
        surface_ = RecordingLinkSurface();
        played_.clear();
        start_manager();
        for (const Step& step : c.steps) {
            advance(step.wait);
            state(BOT, step.state, step.owner);
        }
        const std::size_t before = surface_.calls.size();
        advance(1.0);
        EXPECT_EQ(manager_->any_busy(), c.busy_after);
        EXPECT_EQ(played_, c.sounds);
        EXPECT_EQ(std::vector<QString>(surface_.calls.begin() + before, surface_.calls.end()),
                  c.tail);
    }
}

TEST_F(AgentLinkManagerTest, ACharacterWithoutActionsGetsNoLinkAnimationAndKeepsTheCount) {
    start_manager();
    surface_.acts_list.clear();
    state(BOT, "working");
    EXPECT_TRUE(surface_.anims().empty());
    surface_.acts_list = {QStringLiteral("挥手"), QStringLiteral("跳")};
    EXPECT_EQ(surface_.next_provider(), std::optional<QString>("挥手"));
}

TEST_F(AgentLinkManagerTest, AStateWithinTheIntervalIsPresentedWhenItEndsIfStillCurrent) {
    testing::CapturedLog log;
    start_manager();
    state(BOT, "working");
    advance(3.0);
    state(BOT, "idle");
    advance(0.5);
    state(BOT, "error");  // after rest: its bubble, but within 2 s of idle
    EXPECT_EQ(log.count_containing("Agent 状态变更 [bot]: error"), 0);
    advance(1.6);
    EXPECT_EQ(log.count_containing("Agent 状态变更 [bot]: error"), 1);
    EXPECT_EQ(surface_.bubbles().back(), "bubble Agent 执行好像遇到报错了…");

    // One that is no longer current by then is not.
    advance(3.0);
    state(BOT, "working");
    advance(0.5);
    state(BOT, "thinking");
    advance(0.5);
    state(BOT, "working");
    advance(3.0);
    EXPECT_EQ(log.count_containing("Agent 状态变更 [bot]: thinking"), 0);
    EXPECT_EQ(log.count_containing("Agent 状态变更 [bot]: working"), 2);
}

TEST_F(AgentLinkManagerTest, TemplatesReadTheAgentsOwnLatestRecord) {
    cfg_->set("dialogue_phrases",
              Json{{"global", Json{{"agent.error", Json::array({"{name} 卡在 {tool} 了"})}}}});
    start_manager();
    record(BOT, Json{{"event", "PreToolUse"}, {"tool", "Bash"}});
    record(HELPER, Json{{"event", "PreToolUse"}, {"tool", "Grep"}});
    state(BOT, "error");
    EXPECT_EQ(surface_.bubbles().back(), "bubble bot 卡在 Bash 了");
}

TEST_F(AgentLinkManagerTest, SwitchingAgents) {
    start_manager();
    EXPECT_FALSE(manager_->set_enabled("nobody", true));

    ASSERT_TRUE(manager_->set_enabled(BOT, false));
    surface_.calls.clear();
    ASSERT_TRUE(manager_->set_enabled(BOT, true));
    EXPECT_EQ(surface_.bubbles(),
              std::vector<QString>{
                  QStringLiteral("bubble 已开启 Bot 联动监听，但事件文件还没出现——") +
                  QString::fromStdString(file(BOT)) + QStringLiteral(" 有事件我才能感知到哦")});
}

TEST_F(AgentLinkManagerTest, ACustomKeyTakenTwiceGetsOneMonitor) {
    link_["custom_agents"].push_back(Json{{"key", "kyv"}, {"name", "Fake"}, {"path", "/x"}});
    start_manager();
    // The built-in host keeps its own monitor.
    EXPECT_NE(qobject_cast<KyvMonitor*>(manager_->monitor("kyv")), nullptr);
    EXPECT_EQ(manager_->display_name("kyv"), "KYV");
}

TEST_F(AgentLinkManagerTest, ShutdownStopsMonitorsAndPendingChecks) {
    start_manager();
    state(BOT, "working");
    advance(3.0);
    state(BOT, "idle");
    manager_->shutdown();
    EXPECT_FALSE(manager_->monitor(BOT)->running());
    EXPECT_EQ(timers_->pending(), 0u);
}

TEST_F(AgentLinkManagerTest, LinesAppendedToTheAgentsFileReachThePet) {
    std::ofstream(file(BOT)).flush();
    start_manager();
    std::ofstream(file(BOT), std::ios::app)
        << R"({"ts": 1.0, "agent": "bot", "event": "UserPromptSubmit"})"
        << "\n";
    EXPECT_TRUE(testing::process_events_until([&] { return !surface_.anims().empty(); }, 10000));
    EXPECT_EQ(surface_.anims(), std::vector<QString>{"anim 写代码"});
}

}  // namespace
}  // namespace pet::agent_link
