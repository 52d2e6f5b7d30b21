// The link manager over the Lorvane host's real monitor: two host
// processes' bridge files in a temp data dir, a host port that always
// answers, a recording surface and a fake clock that drives the turn's
// end confirmation.
#include <QFileInfo>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/kyv_monitor.h"
#include "pet/config/config.h"
#include "pet/island/balance_fetch.h"
#include "tests/agent_link/link_test_doubles.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::ClockedLinkTimers;
using testing::FakeClock;
using testing::process_events_until;
using testing::RecordingLinkSurface;

const QString KYV = QStringLiteral("kyv");
// Several polls of the monitor on a busy machine.
constexpr int BOUND_MS = 20000;
const QString DONE_SUCCESS = QStringLiteral("bubble KYV 干完活啦，去看看成果吧～");

// A host process's bridge file; both writers' processes are alive (the
// test itself and its parent), so no dead-writer probe retires them.
struct BridgeWriter {
    fs::path file;
    std::string inst;

    void say(Json record) const {
        record["inst"] = inst;
        std::ofstream(file, std::ios::app) << record.dump() << "\n";
    }
};

class AgentLinkManagerHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cfg_ = std::make_shared<Config>(data_.config_home(), std::string(),
                                        std::make_shared<testing::FakeCredentialStore>());
        sounds_dir_ = data_.root() / "sounds";
        fs::create_directories(sounds_dir_);
        for (const char* name : {"start", "done", "error"}) {
            std::ofstream(sounds_dir_ / (std::string(name) + ".wav")) << "RIFF";
        }
        cfg_->set("dialogue_mode", "custom");
        cfg_->set("agent_link", Json{{"sound_enabled", true}, {"kyv", true}});
        ASSERT_TRUE(cfg_->save());
        const fs::path bridge = cfg_->dir().parent_path() / KyvMonitor::BRIDGE_DIR_NAME;
        fs::create_directories(bridge);
        a_ = {bridge / ("kyv-" + std::to_string(::getpid()) + ".jsonl"), "boot-a"};
        b_ = {bridge / ("kyv-" + std::to_string(::getppid()) + ".jsonl"), "boot-b"};
        std::ofstream(a_.file).flush();
        std::ofstream(b_.file).flush();
    }

    void TearDown() override {
        if (manager_) {
            manager_->shutdown();
        }
    }

    // `balance_host`: the host whose balance a turn's cost asks.
    void start_manager(const QString& balance_host = {}) {
        AgentLinkManagerDeps deps =
            testing::recorded_manager_deps(surface_, cfg_, clock_, &timers_, &played_, sounds_dir_);
        deps.kyv_port_serves_host = [](int) { return true; };
        deps.balance_api_host = balance_host;
        deps.fetch_balance = [](const std::string& base_url, const std::string& api_key,
                                bool verify_ssl, const std::atomic<bool>& cancel) {
            return island::fetch_balance(base_url, api_key, verify_ssl, island::BALANCE_TIMEOUT_MS,
                                         &cancel)
                .total;
        };
        manager_ = std::make_unique<AgentLinkManager>(std::move(deps));
        QObject::connect(
            manager_.get(), &AgentLinkManager::kyv_state_changed, &context_,
            [this](const QString&, const QString& island) { island_.push_back(island); });
        // Connected after the manager: when these count, it has seen them.
        auto* host = static_cast<KyvMonitor*>(manager_->monitor(KYV));
        QObject::connect(host, &BaseAgentMonitor::state_event, &context_,
                         [this](const AgentEvent& event) {
                             states_.push_back(event.owner + " " + event.state);
                         });
        QObject::connect(host, &KyvMonitor::kyv_state_changed, &context_,
                         [this](const QString&, const QString& to, const QString&, int) {
                             converged_.push_back(to);
                         });
        QObject::connect(host, &KyvMonitor::kyv_turn_completed, &context_,
                         [this](const QString&, const KyvTurnCompleted&) { ++completions_; });
        ASSERT_TRUE(process_events_until([&] { return !island_.empty(); }, BOUND_MS));
        ASSERT_EQ(island_.front(), "idle");
    }

    // Waits until the pipeline saw the writer's state.
    void await_state(const BridgeWriter& writer, const char* state) {
        const QString seen = QString::fromStdString("inst:" + writer.inst + " ") + state;
        ASSERT_TRUE(process_events_until(
            [&] { return std::find(states_.begin(), states_.end(), seen) != states_.end(); },
            BOUND_MS))
            << seen.toStdString();
    }
    void await_completions(int n) {
        ASSERT_TRUE(process_events_until([&] { return completions_ >= n; }, BOUND_MS));
    }

    static Json turn(const char* event, const char* session, const char* step) {
        return Json{{"event", event}, {"sessionId", session}, {"sourceTurn", step}};
    }
    static Json status(const char* state) {
        return Json{{"event", "AgentStatus"}, {"state", state}};
    }
    long done_sounds() const { return std::count(played_.begin(), played_.end(), "done"); }

    testing::TempDataDir data_;
    std::shared_ptr<Config> cfg_;
    fs::path sounds_dir_;
    BridgeWriter a_;
    BridgeWriter b_;
    FakeClock clock_;
    ClockedLinkTimers* timers_ = nullptr;
    RecordingLinkSurface surface_;
    std::vector<QString> played_;
    QObject context_;
    std::vector<QString> island_;
    std::vector<QString> states_;     // "<owner> <state>"
    std::vector<QString> converged_;  // what the monitor converged to
    int completions_ = 0;
    std::unique_ptr<AgentLinkManager> manager_;
};

TEST_F(AgentLinkManagerHostTest, OneWritersTurnEndsWhileAnotherWorks) {
    start_manager();
    a_.say(turn("turn/start", "SA", "1"));
    a_.say(status("working"));
    b_.say(turn("turn/start", "SB", "1"));
    b_.say(status("working"));
    await_state(a_, "working");
    await_state(b_, "working");
    timers_->advance(3.0);

    // A's idle arrives before the end of its turn, as the host writes it.
    a_.say(status("idle"));
    a_.say(turn("turn/end", "SA", "1"));
    await_state(a_, "idle");
    await_completions(1);
    const std::size_t before = surface_.calls.size();
    timers_->advance(0.79);
    EXPECT_EQ(surface_.calls.size(), before) << "the end is confirmed after 800 ms";
    timers_->advance(0.02);
    EXPECT_EQ(surface_.bubbles().back(), DONE_SUCCESS);
    EXPECT_EQ(done_sounds(), 1);
    // B still works: the pet stays in its link animations.
    EXPECT_EQ(surface_.starting("idle").size(), 0u);
    EXPECT_TRUE(manager_->any_busy());
    ASSERT_TRUE(surface_.next_provider);
    EXPECT_TRUE(surface_.next_provider().has_value());
    EXPECT_EQ(island_.back(), "working");
}

TEST_F(AgentLinkManagerHostTest, OneTurnEndToldByTwoWritersCompletesOnce) {
    start_manager();
    a_.say(turn("turn/start", "S", "7"));
    a_.say(status("working"));
    await_state(a_, "working");
    timers_->advance(3.0);

    a_.say(turn("turn/end", "S", "7"));
    await_completions(1);
    timers_->advance(0.81);
    EXPECT_EQ(surface_.bubbles().back(), DONE_SUCCESS);
    EXPECT_EQ(done_sounds(), 1);

    // Past every cooldown, B's copy of the same end is no second turn.
    timers_->advance(10.0);
    const std::size_t before = surface_.calls.size();
    b_.say(turn("turn/end", "S", "7"));
    await_completions(2);
    timers_->advance(1.0);
    EXPECT_EQ(surface_.calls.size(), before);
    EXPECT_EQ(done_sounds(), 1);
}

TEST_F(AgentLinkManagerHostTest, AFailureWithinTheTurnShowsItsSuccessAsAnError) {
    start_manager();
    a_.say(turn("turn/start", "S", "1"));
    a_.say(status("working"));
    await_state(a_, "working");
    timers_->advance(3.0);
    a_.say(Json{{"event", "execution/failed"}, {"sessionId", "S"}, {"error", "命令失败"}});
    a_.say(turn("turn/end", "S", "1"));
    await_completions(1);
    timers_->advance(1.0);
    ASSERT_EQ(converged_.back(), "success");
    EXPECT_EQ(island_.back(), "error");
    EXPECT_EQ(std::count(island_.begin(), island_.end(), "success"), 0);
    EXPECT_EQ(done_sounds(), 0);
    EXPECT_EQ(std::count(surface_.calls.begin(), surface_.calls.end(), DONE_SUCCESS), 0);
}

TEST_F(AgentLinkManagerHostTest, SwitchingTheHostOffWithinTheConfirmationShowsNoCompletion) {
    start_manager();
    a_.say(turn("turn/start", "S", "1"));
    a_.say(status("working"));
    await_state(a_, "working");
    timers_->advance(3.0);
    a_.say(turn("turn/end", "S", "1"));
    await_completions(1);

    ASSERT_TRUE(manager_->set_enabled(KYV, false));
    EXPECT_EQ(island_.back(), "offline");
    EXPECT_FALSE(manager_->any_busy());
    timers_->advance(1.0);
    EXPECT_EQ(done_sounds(), 0);
    EXPECT_EQ(std::count(surface_.calls.begin(), surface_.calls.end(), DONE_SUCCESS), 0);
}

TEST_F(AgentLinkManagerHostTest, ATurnsCostFromTheBalanceServiceFollowsItsCompletion) {
    testing::CapturedLog log;
    pet::test::FakeChatProvider service;
    service.enqueue(pet::test::balance_reply({pet::test::balance_entry("CNY", "10.00")}));
    service.enqueue(pet::test::balance_reply({pet::test::balance_entry("CNY", "9.99")}));
    chat::ChatSettings chat = cfg_->chat_settings();
    chat.active_config().base_url = service.base_url();
    chat.active_config().api_key = "sk-host";
    cfg_->set_chat_settings(chat);
    cfg_->set("agent_cost_enabled", true);
    ASSERT_TRUE(cfg_->save());
    start_manager(QStringLiteral("127.0.0.1"));

    a_.say(turn("turn/start", "S", "1"));
    a_.say(status("working"));
    ASSERT_TRUE(process_events_until(
        [&] { return log.count_containing("已记下 kyv 本轮起始余额") == 1; }, BOUND_MS));
    timers_->advance(3.0);
    a_.say(turn("turn/end", "S", "1"));
    await_completions(1);
    timers_->advance(0.81);
    ASSERT_EQ(surface_.bubbles().back(), DONE_SUCCESS);
    const QString cost = QStringLiteral("bubble 本轮消费 ¥0.01");
    ASSERT_TRUE(process_events_until([&] { return surface_.bubbles().back() == cost; }, BOUND_MS));
    ASSERT_EQ(service.request_count(), 2u);
    EXPECT_EQ(service.requests().back().path, "/user/balance");
    EXPECT_EQ(service.requests().back().header("authorization"), "Bearer sk-host");
}

}  // namespace
}  // namespace pet::agent_link
