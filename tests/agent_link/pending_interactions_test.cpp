#include "pet/agent_link/pending_interactions.h"

#include <gtest/gtest.h>

#include "tests/agent_link/recording_link_alerts.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_clock.h"

namespace pet::agent_link {
namespace {

using json::Json;
using testing::RecordingLinkAlerts;

constexpr std::size_t QUEUE_LIMIT = 64;  // the alert queue's

InteractionRequest approval(const QString& agent, InteractionIdentities ids,
                            const QString& session = {}, WriterOwner owner = QString()) {
    InteractionRequest request;
    request.kind = InteractionKind::Approval;
    request.agent = agent;
    request.text = QStringLiteral("KYV 有审批等你决定，请到 KYV 界面处理～");
    request.ids = std::move(ids);
    request.session = session;
    request.owner = std::move(owner);
    return request;
}

InteractionIdentities rpc(const QString& id) {
    InteractionIdentities ids;
    ids.rpc_id = id;
    return ids;
}

class PendingInteractionsTest : public ::testing::Test {
  protected:
    RecordingLinkAlerts alerts;
    pet::testing::FakeClock clock;
    PendingInteractions table{alerts, clock.fn(), QUEUE_LIMIT};
};

TEST_F(PendingInteractionsTest, OneApprovalDeliveredWithTwoIdentitySetsIsOneEntryAndOneAlert) {
    InteractionIdentities both;
    both.rpc_id = "r1";
    both.call_id = "c1";
    InteractionIdentities call_only;
    call_only.call_id = "c1";
    const auto first =
        table.register_interaction(approval("kyv", both, {}, QStringLiteral("inst:a")));
    const auto second =
        table.register_interaction(approval("kyv", call_only, {}, QStringLiteral("inst:b")));

    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    ASSERT_EQ(table.entries().size(), 1u);
    const PendingInteraction& entry = table.entries().front();
    // Written anew from the latest request, owners accumulated.
    EXPECT_TRUE(entry.ids.rpc_id.isEmpty());
    EXPECT_EQ(entry.ids.call_id, "c1");
    EXPECT_EQ(entry.owners, (std::vector<QString>{"inst:a", "inst:b"}));
    EXPECT_EQ(alerts.on_screen.size(), 1u);
    const AlertSpec& alert = alerts.on_screen.front();
    EXPECT_EQ(alert.id, "interaction:approval:kyv:rpc_id:r1");
    EXPECT_EQ(alert.priority, 0);
    EXPECT_EQ(alert.alert_type, "approval");
    EXPECT_TRUE(alert.sticky);
    EXPECT_TRUE(alert.button.isEmpty());

    table.on_approval_resolved("kyv", Json{{"callId", "c1"}});
    EXPECT_TRUE(table.entries().empty());
    EXPECT_TRUE(alerts.on_screen.empty());
}

TEST_F(PendingInteractionsTest, KeysEscapeSoThatColonsCannotCollide) {
    EXPECT_EQ(interaction_key("kyv", InteractionKind::Approval, rpc("a:b"), {}),
              "approval:kyv:rpc_id:a\\:b");
    EXPECT_NE(interaction_key("kyv", InteractionKind::Approval, rpc("a:b"), {}),
              interaction_key("kyv", InteractionKind::Approval, rpc("a"), "b"));
    EXPECT_NE(interaction_key("kyv", InteractionKind::Approval, rpc("a\\:b"), {}),
              interaction_key("kyv", InteractionKind::Approval, rpc("a:b"), {}));
    EXPECT_EQ(interaction_key("kyv", InteractionKind::Question, {}, "s"), std::nullopt);

    // Both live side by side and close separately.
    table.register_interaction(approval("kyv", rpc("a:b")));
    table.register_interaction(approval("kyv", rpc("a"), "b"));
    EXPECT_EQ(table.entries().size(), 2u);
}

TEST_F(PendingInteractionsTest, AmbiguousResolutionClosesNothingAndWarns) {
    pet::testing::CapturedLog log;
    table.register_interaction(approval("kyv", rpc("7"), "s1"));
    table.register_interaction(approval("kyv", rpc("7"), "s2"));
    ASSERT_EQ(table.entries().size(), 2u);

    EXPECT_EQ(table.on_approval_resolved("kyv", Json{{"rpcId", "7"}}), std::nullopt);
    EXPECT_EQ(table.entries().size(), 2u);
    EXPECT_TRUE(alerts.resolved.empty());
    const auto warnings = log.matching("交互收尾帧有 2 条候选、归属不明", pet::log::Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(
        warnings[0].find("kind=approval source=kyv session=<unknown> identity={'rpc_id': '7'}"),
        std::string::npos)
        << warnings[0];

    EXPECT_EQ(table.on_approval_resolved("kyv", Json{{"rpcId", "7"}, {"sessionId", "s2"}}),
              "approval:kyv:rpc_id:7:s2");
    ASSERT_EQ(table.entries().size(), 1u);
    EXPECT_EQ(table.entries().front().session, "s1");
}

TEST_F(PendingInteractionsTest, ResolutionFramesCloseOnlyTheirOwnAgentAndKind) {
    table.register_interaction(approval("kyv", rpc("9")));
    EXPECT_EQ(table.on_approval_resolved("claude", Json{{"rpcId", "9"}}), std::nullopt);
    EXPECT_EQ(table.on_question_resolved("kyv", Json{{"rpcId", "9"}}), std::nullopt);
    // A frame with an identity matching nothing is stale: no identity-less
    // fallback.
    EXPECT_EQ(table.on_approval_resolved("kyv", Json{{"rpcId", "other"}}), std::nullopt);
    EXPECT_EQ(table.entries().size(), 1u);
}

TEST_F(PendingInteractionsTest, IdentityLessFrameClosesOnlyASingleCandidateWithoutRpcId) {
    InteractionIdentities call;
    call.call_id = "c";
    table.register_interaction(approval("kyv", rpc("r")));
    table.register_interaction(approval("kyv", call));
    EXPECT_EQ(table.on_approval_resolved("kyv", Json::object()), "approval:kyv:call_id:c");
    EXPECT_EQ(table.entries().size(), 1u);

    InteractionIdentities call2;
    call2.call_id = "d";
    table.register_interaction(approval("kyv", call));
    table.register_interaction(approval("kyv", call2));
    EXPECT_EQ(table.on_approval_resolved("kyv", Json::object()), std::nullopt);
    EXPECT_EQ(table.entries().size(), 3u);
}

TEST_F(PendingInteractionsTest, IdleWriterKeepsASharedQuestionUntilTheLastWriterTurnEnds) {
    InteractionRequest question = approval("kyv", rpc("q1"), "s", QStringLiteral("inst:A"));
    question.kind = InteractionKind::Question;
    table.register_interaction(question);
    EXPECT_TRUE(table.attest_owner(
        "kyv", Json{{"event", "question/requested"}, {"rpcId", "q1"}, {"sessionId", "s"}},
        QStringLiteral("inst:B")));

    EXPECT_EQ(table.on_lifecycle_record("kyv", Json{{"event", "AgentStatus"}, {"state", "idle"}},
                                        QStringLiteral("inst:A")),
              0);
    EXPECT_EQ(table.entries().size(), 1u);
    // A record that ends nothing is not a release.
    EXPECT_EQ(table.on_lifecycle_record("kyv", Json{{"event", "AgentStatus"}, {"state", "working"}},
                                        QStringLiteral("inst:B")),
              0);
    EXPECT_EQ(table.on_lifecycle_record("kyv", Json{{"event", "turn/end"}, {"sessionId", "s"}},
                                        QStringLiteral("inst:B")),
              1);
    EXPECT_TRUE(alerts.on_screen.empty());
}

TEST_F(PendingInteractionsTest, RunRequestsAreAttestedUnderTheirOwnKind) {
    InteractionRequest run = approval("kyv", {}, "agent-1", QStringLiteral("inst:A"));
    run.kind = InteractionKind::Zuzazo;
    run.ids.request_id = "z1";
    table.register_interaction(run);
    EXPECT_TRUE(table.attest_owner(
        "kyv", Json{{"event", "zuzazo/request-run"}, {"requestId", "z1"}, {"agentId", "agent-1"}},
        QStringLiteral("inst:B")));

    table.clear_owned("kyv", QStringLiteral("inst:A"));
    EXPECT_EQ(table.entries().size(), 1u) << "the second writer still waits";
    table.clear_owned("kyv", QStringLiteral("inst:B"));
    EXPECT_TRUE(table.entries().empty());
}

TEST_F(PendingInteractionsTest, ReleaseDecisions) {
    struct Case {
        const char* name;
        WriterOwner registered;  // nothing: registered without owner
        WriterOwner releasing;
        bool closes;
    };
    const Case cases[] = {
        {"unknown owner releases anything", QStringLiteral("inst:A"), std::nullopt, true},
        {"owner-less bucket releases owner-less", std::nullopt, QString(), true},
        {"named owner cannot release owner-less", std::nullopt, QStringLiteral("inst:A"), false},
        {"stranger keeps it", QStringLiteral("inst:A"), QStringLiteral("inst:B"), false},
        {"last owner closes", QStringLiteral("inst:A"), QStringLiteral("inst:A"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLinkAlerts own_alerts;
        PendingInteractions own{own_alerts, clock.fn(), QUEUE_LIMIT};
        own.register_interaction(approval("kyv", rpc("1"), {}, c.registered));
        EXPECT_EQ(own.clear_owned("kyv", c.releasing), c.closes ? 1 : 0);
    }
}

TEST_F(PendingInteractionsTest, FullOwnerSetLatchesAndOnlyATrustedEndOfItsSessionCloses) {
    pet::testing::CapturedLog log;
    for (std::size_t i = 0; i <= PendingInteractions::OWNERS_MAX; ++i) {
        table.register_interaction(approval("kyv", rpc("1"), "s", QStringLiteral("w%1").arg(i)));
    }
    const PendingInteraction& entry = table.entries().front();
    EXPECT_TRUE(entry.owners_overflow);
    EXPECT_EQ(entry.owners.size(), PendingInteractions::OWNERS_MAX);
    EXPECT_EQ(log.count_containing("pending 交互归属集合已达上限(32)"), 1);

    EXPECT_EQ(table.clear_owned("kyv", QStringLiteral("w0"), "s", false), 0);
    EXPECT_EQ(table.clear_owned("kyv", std::nullopt, "s", true), 0);
    EXPECT_EQ(table.clear_owned("kyv", QStringLiteral("w0"), {}, true), 0);
    EXPECT_EQ(table.clear_owned("kyv", QStringLiteral("w0"), "s", true), 1);
}

TEST_F(PendingInteractionsTest, AFullTableEvictsTheOldestAndItsAlertLeaves) {
    pet::testing::CapturedLog log;
    for (std::size_t i = 0; i <= QUEUE_LIMIT; ++i) {
        table.register_interaction(approval("kyv", rpc(QString::number(i))));
        clock.advance(0.01);
    }
    EXPECT_EQ(table.entries().size(), QUEUE_LIMIT);
    EXPECT_EQ(table.entries().front().id, "approval:kyv:rpc_id:1");
    EXPECT_FALSE(alerts.showing("interaction:approval:kyv:rpc_id:0"));
    EXPECT_EQ(table.overflow_count(), 1);
    EXPECT_EQ(
        log.count_containing("pending 交互表已满(64)：evict kind=approval "
                             "alertId=interaction:approval:kyv:rpc_id:0 agent=kyv overflowCount=1"),
        1);
}

TEST_F(PendingInteractionsTest, HiddenThenShownPresentsOnceAndTheTimerBacksOff) {
    alerts.ready = false;
    table.register_interaction(approval("kyv", rpc("1")));
    EXPECT_FALSE(table.entries().front().delivered);
    EXPECT_EQ(table.redelivery_interval_ms(), 1000);

    std::vector<int> intervals;
    for (int i = 0; i < 4; ++i) {
        table.on_redelivery_tick();
        intervals.push_back(*table.redelivery_interval_ms());
    }
    EXPECT_EQ(intervals, (std::vector<int>{2000, 4000, 5000, 5000}));

    alerts.ready = true;
    const std::size_t before = alerts.shown.size();
    EXPECT_EQ(table.redeliver(), 1);
    EXPECT_EQ(table.redeliver(), 0);
    EXPECT_EQ(alerts.shown.size(), before + 1);
    EXPECT_EQ(alerts.on_screen.size(), 1u);
    table.on_redelivery_tick();
    EXPECT_EQ(table.redelivery_interval_ms(), std::nullopt) << "steady state runs no timer";
}

TEST_F(PendingInteractionsTest, AnAlertTheQueueDroppedIsNotDelivered) {
    alerts.refuse = true;
    table.register_interaction(approval("kyv", rpc("1")));
    EXPECT_FALSE(table.entries().front().delivered);
    EXPECT_EQ(table.redelivery_interval_ms(), 1000);

    alerts.refuse = false;
    table.on_redelivery_tick();
    EXPECT_TRUE(table.entries().front().delivered);
    EXPECT_TRUE(alerts.showing("interaction:approval:kyv:rpc_id:1"));
}

TEST_F(PendingInteractionsTest, OfflineDismissesEverything) {
    table.register_interaction(approval("kyv", rpc("1")));
    InteractionRequest question = approval("claude", rpc("2"));
    question.kind = InteractionKind::Question;
    table.register_interaction(question);
    table.dismiss_all();
    EXPECT_TRUE(table.entries().empty());
    EXPECT_EQ(alerts.clears, 1);
    EXPECT_TRUE(alerts.on_screen.empty());
    table.dismiss_all();
    EXPECT_EQ(alerts.clears, 1) << "nothing left to clear";
}

TEST_F(PendingInteractionsTest, UserActionsAndSemanticEventsUseTheSameMatcher) {
    table.register_interaction(approval("kyv", rpc("1")));
    InteractionRequest question = approval("kyv", rpc("2"));
    question.kind = InteractionKind::Question;
    table.register_interaction(question);

    EXPECT_EQ(table.on_user_action("kyv", Json{{"action", "clicked"}, {"rpcId", "1"}}),
              std::nullopt);
    EXPECT_EQ(table.on_user_action("kyv", Json{{"action", "approval_decided"}, {"rpcId", "1"}}),
              "approval:kyv:rpc_id:1");
    agent_event_normalizer::InteractionResolvedEvent event;
    event.kind = "question";
    event.source = "kyv";
    event.rpc_id = "2";
    EXPECT_EQ(table.on_resolved_event(event), "question:kyv:rpc_id:2");
    // The second channel of the same record finds nothing to close.
    EXPECT_EQ(table.on_question_resolved("kyv", Json{{"rpcId", "2"}}), std::nullopt);
}

}  // namespace
}  // namespace pet::agent_link
