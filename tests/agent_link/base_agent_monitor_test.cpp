#include "pet/agent_link/base_agent_monitor.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/captured_log.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using pet::agent_link::AgentEvent;
using pet::agent_link::BaseAgentMonitor;
using pet::agent_link::ReadCursor;
using pet::json::Json;
using pet::testing::poll_until;
using pet::testing::process_events_until;

// Several polls of 1.5 s on a busy machine.
constexpr int BOUND_MS = 15000;

class TestMonitor : public BaseAgentMonitor {
  public:
    using BaseAgentMonitor::BaseAgentMonitor;
    ~TestMonitor() override { retire_worker(); }

    void poll_now() { poll_once(); }

    // The next record's owner lookup waits until destruction begins.
    std::atomic<bool> hold_next_record{false};
    std::atomic<bool> holding{false};

  protected:
    std::optional<std::string> owner_of_record(const Json& record,
                                               const ReadCursor* cursor) override {
        if (hold_next_record.exchange(false)) {
            holding = true;
            poll_until([this] { return retiring(); }, 20.0);
        }
        return BaseAgentMonitor::owner_of_record(record, cursor);
    }
};

// What reached the GUI thread, in order.
struct Received {
    std::vector<std::string> seen;
    std::vector<AgentEvent> states;

    void watch(BaseAgentMonitor& monitor, QObject& context) {
        QObject::connect(&monitor, &BaseAgentMonitor::state_event, &context,
                         [this](const AgentEvent& event) {
                             states.push_back(event);
                             seen.push_back("state_event:" + event.state.toStdString());
                         });
        QObject::connect(&monitor, &BaseAgentMonitor::state_changed, &context,
                         [this](const QString&, const QString& state) {
                             seen.push_back("state_changed:" + state.toStdString());
                         });
        QObject::connect(&monitor, &BaseAgentMonitor::activity_event, &context,
                         [this](const AgentEvent& event) {
                             seen.push_back("activity_event:" + event.tool.toStdString());
                         });
        QObject::connect(&monitor, &BaseAgentMonitor::raw_record, &context,
                         [this](const QString&, const Json& record) {
                             seen.push_back("raw_record:" + record.value("event", ""));
                         });
        QObject::connect(
            &monitor, &BaseAgentMonitor::approval_requested, &context,
            [this](const QString&, const Json&) { seen.push_back("approval_requested"); });
    }
};

bool thread_named(const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text == name) {
            return true;
        }
    }
    return false;
}

class MonitorTest : public pet::testing::DataDirTest {
  protected:
    fs::path config_dir_ = data_.root() / "pet";
    void write_line(const BaseAgentMonitor& monitor, const Json& record) {
        std::ofstream out(monitor.events_file(), std::ios::app);
        out << record.dump() << "\n";
    }
};

TEST_F(MonitorTest, ALineBecomesAStateEventOfTheCurrentGenerationOnce) {
    TestMonitor monitor("claude", config_dir_);
    QObject context;
    Received received;
    received.watch(monitor, context);
    ASSERT_TRUE(monitor.start());
    // The unified file is there before the agent's first line.
    EXPECT_TRUE(fs::exists(config_dir_ / "agent-events" / "claude.jsonl"));
    EXPECT_EQ(monitor.worker_alive(), true);

    write_line(monitor, {{"event", "PreToolUse"}, {"callId", "c1"}, {"tool", "Bash"}});
    ASSERT_TRUE(process_events_until([&] { return !received.states.empty(); }, BOUND_MS));
    EXPECT_EQ(received.states[0].gen, monitor.emit_generation());
    EXPECT_EQ(received.states[0].gen, 1);
    EXPECT_EQ(received.states[0].state, "working");
    EXPECT_EQ(received.states[0].agent, "claude");

    // The same call again is a duplicate; a result of it is not.
    write_line(monitor, {{"event", "PreToolUse"}, {"callId", "c1"}, {"tool", "Bash"}});
    write_line(monitor, {{"event", "Stop"}, {"callId", "c1"}});
    ASSERT_TRUE(process_events_until([&] { return received.states.size() >= 2; }, BOUND_MS));
    process_events_until([] { return false; }, 100);
    ASSERT_EQ(received.states.size(), 2u);
    EXPECT_EQ(received.states[1].state, "attention");
    EXPECT_EQ(std::count(received.seen.begin(), received.seen.end(), "raw_record:PreToolUse"), 1);
    EXPECT_EQ(std::count(received.seen.begin(), received.seen.end(), "activity_event:Bash"), 1);
    monitor.stop();
    EXPECT_FALSE(monitor.worker_alive());
}

TEST_F(MonitorTest, StatesBufferedWhilePausedCollapseAndResumeInOrder) {
    TestMonitor monitor("claude", config_dir_);
    QObject context;
    Received received;
    received.watch(monitor, context);
    ASSERT_TRUE(monitor.start());
    monitor.pause();
    EXPECT_TRUE(monitor.running());
    EXPECT_FALSE(monitor.is_running());
    write_line(monitor, {{"event", "PreToolUse"}, {"tool", "Edit"}, {"callId", "a"}});
    write_line(monitor, {{"event", "PreToolUse"}, {"callId", "b"}});
    write_line(monitor, {{"event", "PostToolUse"}, {"callId", "c"}});
    write_line(monitor, {{"event", "approval/requested"}, {"requestId", "r"}});
    // A poll in flight while paused: the worker itself skips paused polls.
    monitor.poll_now();
    process_events_until([] { return false; }, 50);
    EXPECT_TRUE(received.seen.empty());

    monitor.resume();
    const std::vector<std::string> expected = {
        "raw_record:PreToolUse",         "activity_event:Edit",   "state_changed:working",
        "state_event:working",           "raw_record:PreToolUse", "raw_record:PostToolUse",
        "raw_record:approval/requested", "approval_requested",
    };
    EXPECT_EQ(received.seen, expected);

    // A stop while paused discards what was buffered.
    monitor.pause();
    write_line(monitor, {{"event", "Stop"}, {"callId", "d"}});
    monitor.poll_now();
    monitor.stop();
    monitor.resume();
    process_events_until([] { return false; }, 50);
    EXPECT_EQ(received.seen.size(), expected.size());
}

TEST_F(MonitorTest, AFullPauseBufferDropsToolsButNeverOtherSignals) {
    TestMonitor monitor("claude", config_dir_);
    QObject context;
    Received received;
    received.watch(monitor, context);
    ASSERT_TRUE(monitor.start());
    monitor.pause();
    // 250 approvals: 500 buffered entries, none of them activity.
    for (int i = 0; i < 250; ++i) {
        write_line(monitor, {{"event", "approval/requested"}, {"requestId", std::to_string(i)}});
    }
    monitor.poll_now();
    write_line(monitor, {{"tool", "Read"}, {"callId", "t"}});
    write_line(monitor, {{"event", "Stop"}, {"callId", "s"}});
    monitor.poll_now();
    monitor.resume();
    ASSERT_EQ(received.seen.size(), 500u + 2 + 2);
    EXPECT_EQ(std::count(received.seen.begin(), received.seen.end(), "activity_event:Read"), 0);
    EXPECT_EQ(received.seen.back(), "state_event:attention");
    monitor.stop();
}

TEST_F(MonitorTest, NestedDataDecidesTheEventAndOnlyTheEnvelopeSchemaCounts) {
    TestMonitor monitor("kyv", config_dir_);
    QObject context;
    Received received;
    received.watch(monitor, context);
    std::vector<pet::agent_event_normalizer::SemanticKind> kinds;
    std::vector<std::string> unknown;
    QObject::connect(&monitor, &BaseAgentMonitor::normalized_event, &context,
                     [&](const pet::agent_event_normalizer::SemanticEventPtr& event) {
                         kinds.push_back(event->semantic_kind());
                     });
    QObject::connect(
        &monitor, &BaseAgentMonitor::unknown_bridge_event, &context,
        [&](const QString&, const Json& record) { unknown.push_back(record.value("event", "")); });
    ASSERT_TRUE(monitor.start());
    write_line(
        monitor,
        {{"event", "outer"},
         {"data", {{"event", "tool/call"}, {"schema", "agent-event/v2"}, {"tool", "grep"}}}});
    write_line(monitor, {{"schema", "agent-event/v2"}, {"event", "tool/call"}, {"callId", "v2"}});
    write_line(monitor, {{"event", "mystery/thing"}});
    write_line(monitor, {{"event", "command/done"}});
    write_line(monitor, {{"event", "done"}});
    // The last line's record comes before its unknown-event signal.
    ASSERT_TRUE(process_events_until(
        [&] {
            return std::count(received.seen.begin(), received.seen.end(), "raw_record:done") == 1 &&
                   !unknown.empty() && unknown.back() == "done";
        },
        BOUND_MS));
    // The unknown envelope schema loses only the semantic layer.
    EXPECT_EQ(kinds, std::vector{pet::agent_event_normalizer::SemanticKind::ToolCall});
    EXPECT_EQ(std::count(received.seen.begin(), received.seen.end(), "raw_record:tool/call"), 2);
    EXPECT_EQ(std::count(received.seen.begin(), received.seen.end(), "activity_event:grep"), 1);
    // Without its semantic layer a tool call is news to the host monitor too.
    EXPECT_EQ(unknown, (std::vector<std::string>{"tool/call", "mystery/thing", "done"}));
    monitor.stop();
}

TEST_F(MonitorTest, AQueuedEventOfAStoppedStartKeepsItsGenerationAndRestartsAreGuarded) {
    TestMonitor monitor("claude", config_dir_);
    QObject context;
    Received received;
    received.watch(monitor, context);
    std::atomic<int> emitted{0};
    QObject::connect(&monitor, &BaseAgentMonitor::state_event,
                     [&emitted](const AgentEvent&) { ++emitted; });

    pet::testing::CapturedLog log;
    ASSERT_TRUE(monitor.start());
    EXPECT_FALSE(monitor.start());
    EXPECT_EQ(log.count_containing("Agent 监视器 [claude] 旧 worker 未退出，拒绝重启"), 1);
    EXPECT_EQ(monitor.generation(), 1);

    write_line(monitor, {{"event", "UserPromptSubmit"}});
    ASSERT_TRUE(poll_until([&] { return emitted.load() == 1; }, BOUND_MS / 1000.0));
    // Queued for the GUI thread, not yet delivered.
    EXPECT_TRUE(received.states.empty());
    monitor.stop();
    EXPECT_EQ(monitor.emit_generation(), -1);
    ASSERT_TRUE(monitor.start());
    EXPECT_EQ(monitor.emit_generation(), 2);
    ASSERT_TRUE(process_events_until([&] { return !received.states.empty(); }, BOUND_MS));
    EXPECT_EQ(received.states[0].gen, 1);
    EXPECT_NE(received.states[0].gen, monitor.emit_generation());
    monitor.stop();
}

TEST_F(MonitorTest, ADestroyedMonitorEmitsNothingAndItsWorkerIsReaped) {
    pet::testing::CapturedLog log;
    auto* monitor = new TestMonitor("x", config_dir_);
    auto emitted = std::make_shared<std::atomic<int>>(0);
    const auto count = [emitted] { ++*emitted; };
    QObject::connect(monitor, &BaseAgentMonitor::state_event, count);
    QObject::connect(monitor, &BaseAgentMonitor::raw_record, count);
    QObject::connect(monitor, &BaseAgentMonitor::normalized_event, count);
    ASSERT_TRUE(monitor->start());
    ASSERT_TRUE(poll_until([] { return thread_named("agent-monitor-x"); }, 10.0));
    monitor->hold_next_record = true;
    write_line(*monitor, {{"event", "PreToolUse"}, {"callId", "z"}});
    ASSERT_TRUE(poll_until([&] { return monitor->holding.load(); }, BOUND_MS / 1000.0));

    delete monitor;
    EXPECT_EQ(emitted->load(), 0);
    EXPECT_EQ(log.count_containing("Agent 监视器 [x] 信号源已失效，停止本代次发射"), 1);
    EXPECT_TRUE(poll_until([] { return !thread_named("agent-monitor-x"); }, 10.0));
    EXPECT_TRUE(poll_until([] { return !thread_named("agent-monitor-r"); }, 10.0));
    EXPECT_EQ(log.count_containing("销毁兜底 worker 退出超时"), 0);
}

TEST_F(MonitorTest, StartsWithoutItsEventsFolderAndNeverCreatesACustomFile) {
    // A file where the data folder should be: the events folder cannot be made.
    std::ofstream(config_dir_.string()) << "in the way";
    pet::testing::CapturedLog log;
    {
        TestMonitor monitor("claude", config_dir_);
        EXPECT_TRUE(monitor.start());
        EXPECT_EQ(log.count_containing("Agent 监视器 [claude] 事件目录创建失败"), 1);
        monitor.stop();
    }
    fs::remove(config_dir_);

    struct CustomMonitor : TestMonitor {
        CustomMonitor(const fs::path& config_dir, const fs::path& file)
            : TestMonitor("mine", config_dir) {
            set_events_location(file.parent_path(), file);
            set_mkdir_on_start(false);
        }
    };
    const fs::path custom_file = data_.root() / "custom" / "mine.jsonl";
    CustomMonitor custom(config_dir_, custom_file);
    ASSERT_TRUE(custom.start());
    EXPECT_FALSE(fs::exists(custom_file.parent_path()));
    custom.stop();
}

}  // namespace
