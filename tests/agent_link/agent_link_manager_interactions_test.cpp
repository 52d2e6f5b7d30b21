// The link manager's approvals, questions and agent notices over a
// recording surface, a fake clock and a real custom agent monitor whose
// file gets the agent's lines.
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/base_agent_monitor.h"
#include "pet/config/config.h"
#include "tests/agent_link/link_test_doubles.h"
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
const QString KYV = QStringLiteral("kyv");
const QString APPROVAL_ID = QStringLiteral("interaction:approval:bot:request_id:r1");

class LinkManagerInteractionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cfg_ = std::make_shared<Config>(data_.config_home(), std::string(),
                                        std::make_shared<testing::FakeCredentialStore>());
        cfg_->set("agent_link",
                  Json{{"custom_agents",
                        Json::array({Json{{"key", "bot"}, {"name", "Bot"}, {"path", file()}}})},
                       {"bot", true}});
        // No custom phrases: every text is its fallback.
        cfg_->set("dialogue_mode", "custom");
        ASSERT_TRUE(cfg_->save());
        std::ofstream(file()).flush();
        manager_ = std::make_unique<AgentLinkManager>(
            testing::recorded_manager_deps(surface_, cfg_, clock_, &timers_));
    }

    void TearDown() override { manager_->shutdown(); }

    std::string file() const { return (data_.root() / "bot.jsonl").string(); }

    // One line as the agent writes it, and the pet's reaction to it.
    void append(Json line) {
        line["ts"] = 1.0;
        line["agent"] = "bot";
        std::ofstream(file(), std::ios::app) << line.dump() << "\n";
    }
    bool seen(const QString& call) {
        return testing::process_events_until(
            [&] { return std::count(surface_.calls.begin(), surface_.calls.end(), call) > 0; },
            10000);
    }
    void emit_signal(void (BaseAgentMonitor::*signal)(const QString&, const Json&),
                     const Json& record) {
        (manager_->monitor(BOT)->*signal)(BOT, record);
    }
    // What the host's bridge reports; the manager takes some reports from
    // it alone.
    void emit_host(void (BaseAgentMonitor::*signal)(const QString&, const Json&),
                   const Json& record) {
        (manager_->monitor(KYV)->*signal)(KYV, record);
    }
    long count(const QString& call) const {
        return std::count(surface_.calls.begin(), surface_.calls.end(), call);
    }

    testing::TempDataDir data_;
    std::shared_ptr<Config> cfg_;
    FakeClock clock_;
    ClockedLinkTimers* timers_ = nullptr;
    RecordingLinkSurface surface_;
    std::unique_ptr<AgentLinkManager> manager_;
};

TEST_F(LinkManagerInteractionsTest, AnApprovalLineIsAStickyAlertUntilItsResolutionLine) {
    append(Json{{"event", "approval/request"}, {"requestId", "r1"}, {"tool", "bash"}});
    ASSERT_TRUE(seen("alert " + APPROVAL_ID));
    const AlertSpec* alert = surface_.on_screen(APPROVAL_ID);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alert_type, "approval");
    EXPECT_EQ(alert->priority, 0);
    EXPECT_TRUE(alert->sticky);
    // A custom agent is named by its key in alerts.
    EXPECT_TRUE(alert->text.startsWith("bot ")) << alert->text.toStdString();
    EXPECT_EQ(manager_->pending_interactions_for(BOT).size(), 1u);

    append(Json{{"event", "approval/resolved"}, {"requestId", "r1"}});
    ASSERT_TRUE(seen("resolve " + APPROVAL_ID));
    EXPECT_EQ(surface_.on_screen(APPROVAL_ID), nullptr);
    EXPECT_TRUE(manager_->pending_interactions_for(BOT).empty());
    EXPECT_EQ(surface_.alerts().size(), 1u) << "the line's semantic event closes nothing twice";
}

TEST_F(LinkManagerInteractionsTest, AnApprovalThatCameWhileHiddenIsShownOnceWhenAPetCanShowIt) {
    struct Case {
        const char* name;
        bool by_resume;
    };
    for (const Case& c : {Case{"resume", true}, Case{"redelivery timer", false}}) {
        SCOPED_TRACE(c.name);
        surface_.calls.clear();
        surface_.shown = false;
        emit_signal(&BaseAgentMonitor::approval_requested,
                    Json{{"event", "approval/request"}, {"requestId", "r1"}});
        EXPECT_EQ(count("alert-hidden " + APPROVAL_ID), 1);
        EXPECT_TRUE(surface_.alerts().empty());
        timers_->advance(0.5);

        surface_.shown = true;
        if (c.by_resume) {
            manager_->resume();
        } else {
            timers_->advance(0.5);  // the first redelivery tick is 1 s after the request
        }
        EXPECT_EQ(count("alert " + APPROVAL_ID), 1);
        timers_->advance(30.0);
        EXPECT_EQ(count("alert " + APPROVAL_ID), 1) << "delivered: the timer stopped";
        EXPECT_EQ(timers_->pending(), 0u);

        emit_signal(&BaseAgentMonitor::approval_resolved,
                    Json{{"event", "approval/resolved"}, {"requestId", "r1"}});
        EXPECT_TRUE(manager_->pending_interactions_for(BOT).empty());
    }
}

TEST_F(LinkManagerInteractionsTest, ShutdownStopsTheRedeliveryTimer) {
    surface_.shown = false;
    emit_signal(&BaseAgentMonitor::approval_requested,
                Json{{"event", "approval/request"}, {"requestId", "r1"}});
    EXPECT_EQ(timers_->pending(), 1u);
    manager_->shutdown();
    EXPECT_EQ(timers_->pending(), 0u);
}

TEST_F(LinkManagerInteractionsTest, AQuestionTwoWritersWaitOnStaysUntilTheSecondIsAtRest) {
    const Json question = {{"event", "question/requested"},
                           {"rpcId", "q1"},
                           {"questions", Json::array({Json{{"question", "继续吗？"}}})}};
    for (const char* writer : {"A", "B"}) {
        Json line = question;
        line["_scope"] = writer;
        emit_signal(&BaseAgentMonitor::question_requested, line);
    }
    const QString id = QStringLiteral("interaction:question:bot:rpc_id:q1");
    EXPECT_EQ(surface_.alerts_on_screen.size(), 1u);
    ASSERT_NE(surface_.on_screen(id), nullptr);
    EXPECT_EQ(surface_.on_screen(id)->alert_type, "question");

    const int gen = manager_->monitor(BOT)->emit_generation();
    emit manager_->monitor(BOT)->state_event(
        AgentEvent{BOT, AgentEventKind::State, gen, "idle", {}, "A"});
    EXPECT_NE(surface_.on_screen(id), nullptr) << "B still waits";
    emit manager_->monitor(BOT)->state_event(
        AgentEvent{BOT, AgentEventKind::State, gen, "idle", {}, "B"});
    EXPECT_EQ(surface_.on_screen(id), nullptr);
}

TEST_F(LinkManagerInteractionsTest, TheHostsUserActionClosesAnApprovalOnlyWhileThePetIsShown) {
    emit_host(&BaseAgentMonitor::approval_requested,
              Json{{"event", "approval/request"}, {"requestId", "r1"}});
    const Json action = {
        {"event", "user_action"}, {"action", "approval_decided"}, {"requestId", "r1"}};
    surface_.shown = false;
    emit_host(&BaseAgentMonitor::user_action, action);
    EXPECT_EQ(manager_->pending_interactions_for(KYV).size(), 1u);
    surface_.shown = true;
    emit_host(&BaseAgentMonitor::user_action, action);
    EXPECT_TRUE(manager_->pending_interactions_for(KYV).empty());
    EXPECT_EQ(surface_.on_screen(QStringLiteral("interaction:approval:kyv:request_id:r1")),
              nullptr);
}

TEST_F(LinkManagerInteractionsTest, UnknownBridgeEventsGiveOneNoticeEveryTenMinutes) {
    const Json unknown = {{"event", "weird/thing"}};
    for (int i = 0; i < 3; ++i) {
        emit_host(&BaseAgentMonitor::unknown_bridge_event, unknown);
        timers_->advance(200.0);
    }
    ASSERT_EQ(surface_.bubbles().size(), 1u);
    EXPECT_TRUE(surface_.bubbles().front().contains("weird/thing"));
    emit_host(&BaseAgentMonitor::unknown_bridge_event, unknown);
    EXPECT_EQ(surface_.bubbles().size(), 2u);
}

TEST_F(LinkManagerInteractionsTest, DismissingEverythingTakesEveryRequestsAlertAway) {
    for (const char* request : {"r1", "r2"}) {
        emit_signal(&BaseAgentMonitor::approval_requested,
                    Json{{"event", "approval/request"}, {"requestId", request}});
    }
    manager_->dismiss_all_interactions();
    EXPECT_TRUE(manager_->pending_interactions_for(BOT).empty());
    EXPECT_TRUE(surface_.alerts_on_screen.empty());
}

TEST_F(LinkManagerInteractionsTest, AFailedTurnLineGivesTheFailureAlertAndAFailureAnimation) {
    surface_.acts_list = {QStringLiteral("写代码"), QStringLiteral("晕倒")};
    append(Json{{"event", "execution/failed"}, {"failureType", "tool_failed"}});
    ASSERT_TRUE(
        testing::process_events_until([&] { return !surface_.alerts_on_screen.empty(); }, 10000));
    const AlertSpec& alert = surface_.alerts_on_screen.front();
    EXPECT_EQ(alert.alert_type, "execution/failed");
    EXPECT_EQ(alert.priority, 1);
    EXPECT_FALSE(alert.sticky);
    EXPECT_EQ(alert.duration_ms, 6000);
    EXPECT_EQ(alert.text, "bot 本轮运行失败——工具执行最终失败，需要检查或重新运行");
    EXPECT_EQ(surface_.anims().back(), "anim 晕倒");
}

TEST_F(LinkManagerInteractionsTest, AFailureWhileHiddenShowsNothing) {
    surface_.shown = false;
    emit_signal(&BaseAgentMonitor::execution_failed, Json{{"event", "execution/failed"}});
    EXPECT_TRUE(surface_.starting("alert").empty());
    EXPECT_TRUE(surface_.anims().empty());
}

TEST_F(LinkManagerInteractionsTest, ModelAccessReportsMergeAndTheAlertGoesByItsTimerOrButton) {
    const Json report = {{"event", "model_access"}, {"sessionId", "s1"}};
    const QString id = QStringLiteral("model-access:s1");
    // Another agent's file does not speak for the model service.
    emit_signal(&BaseAgentMonitor::model_access, report);
    emit_signal(&BaseAgentMonitor::llm_error, {{"event", "llm_error"}, {"sessionId", "s1"}});
    EXPECT_TRUE(surface_.starting("alert").empty());
    for (int i = 0; i < 3; ++i) {
        emit_host(&BaseAgentMonitor::model_access, report);
        timers_->advance(3.0);
    }
    ASSERT_NE(surface_.on_screen(id), nullptr);
    EXPECT_EQ(surface_.on_screen(id)->text, "KYV 模型访问失败，已连续 3 次；请稍后重试。");
    EXPECT_EQ(surface_.on_screen(id)->button, "知道了");
    timers_->advance(11.9);  // 14.9 s after the last report
    EXPECT_NE(surface_.on_screen(id), nullptr);
    timers_->advance(0.2);
    EXPECT_EQ(surface_.on_screen(id), nullptr);

    // The button dismisses it at once, and its timer goes with it.
    emit_host(&BaseAgentMonitor::model_access, report);
    ASSERT_TRUE(surface_.buttons.count(id));
    surface_.buttons[id]();
    EXPECT_EQ(surface_.on_screen(id), nullptr);
    EXPECT_EQ(timers_->pending(), 0u);

    // A rate-limit failure under a shown alert adds no alert of its own.
    emit_host(&BaseAgentMonitor::model_access, report);
    emit_host(&BaseAgentMonitor::execution_failed,
              Json{{"event", "execution/failed"}, {"sessionId", "s1"}, {"errorCode", "429"}});
    EXPECT_EQ(surface_.alerts_on_screen.size(), 1u);
}

TEST_F(LinkManagerInteractionsTest, AnAiServiceErrorAlertRepeatsOnlyAfterItsGuardAndGoesAfter15s) {
    const Json error = {{"event", "llm_error"}, {"sessionId", "s1"}, {"errorCode", "E1"}};
    const QString id = QStringLiteral("llm-error:s1");
    emit_host(&BaseAgentMonitor::llm_error, error);
    timers_->advance(5.0);
    emit_host(&BaseAgentMonitor::llm_error, error);
    EXPECT_EQ(count("alert " + id), 1);
    timers_->advance(5.0);
    emit_host(&BaseAgentMonitor::llm_error, error);
    EXPECT_EQ(count("alert " + id), 2);
    timers_->advance(14.9);
    EXPECT_NE(surface_.on_screen(id), nullptr) << "15 s from the second showing";
    timers_->advance(0.2);
    EXPECT_EQ(surface_.on_screen(id), nullptr);
}

}  // namespace
}  // namespace pet::agent_link
