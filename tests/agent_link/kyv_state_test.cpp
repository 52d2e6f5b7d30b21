// The host's converged state over several bridge writers, and the identity
// of a finished turn across writers.
#include "pet/agent_link/kyv_state.h"

#include <gtest/gtest.h>

#include "pet/agent_link/turn_completion.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace pet::agent_link;
using pet::json::Json;
using pet::testing::CapturedLog;
using pet::testing::FakeClock;
using pet::testing::ScopedEnv;

KyvOutput edge(std::string from, std::string to, std::string source = {}) {
    return KyvStateEdge{std::move(from), std::move(to), std::move(source)};
}

Json status(const std::string& state) {
    return {{"event", "AgentStatus"}, {"state", state}};
}

Json event(const std::string& name) {
    return {{"event", name}};
}

class Converger : public ::testing::Test {
  protected:
    Converger() { converger.set_online(true); }
    FakeClock clock;
    KyvStateConverger converger{clock.fn()};
};

TEST(ConvergerStart, TheFirstOnlineReportGivesIdleOnceAndAFreshOfflineGivesOffline) {
    KyvStateConverger online;
    EXPECT_EQ(online.current_state(), std::nullopt);
    EXPECT_EQ(online.set_online(true), KyvOutputs{edge("", "idle")});
    EXPECT_EQ(online.set_online(true), KyvOutputs{});

    KyvStateConverger offline;
    EXPECT_EQ(offline.set_online(false), KyvOutputs{edge("", "offline")});
}

TEST_F(Converger, OneWritersIdleNeverHidesAnotherWritersWork) {
    EXPECT_EQ(converger.handle_record(status("working"), "A"), KyvOutputs{edge("idle", "working")});
    EXPECT_EQ(converger.handle_record(status("idle"), "B"), KyvOutputs{});
    EXPECT_EQ(converger.current_state(), KyvState::Working);
}

TEST_F(Converger, AnApprovalHoldsItsWriterAndOnlyItsOwnAnswerReleasesIt) {
    EXPECT_EQ(converger.handle_record(event("approval/request"), "A"),
              KyvOutputs{edge("idle", "waiting_approval", "approval/request")});
    EXPECT_EQ(converger.handle_record(event("tool/call"), "A"), KyvOutputs{});
    EXPECT_EQ(converger.handle_record(event("turn/end"), "B"), KyvOutputs{});
    // B answering something it never asked changes nothing.
    EXPECT_EQ(converger.handle_record(event("approval/decided"), "B"), KyvOutputs{});
    EXPECT_EQ(converger.current_state(), KyvState::WaitingApproval);
    EXPECT_EQ(converger.handle_record(event("approval/decided"), "A"),
              KyvOutputs{edge("waiting_approval", "working")});
}

TEST_F(Converger, AnAbortedTurnEndTellsItselfEvenWhenIdleAndAFailedOneReleasesTheLatches) {
    EXPECT_EQ(converger.handle_record({{"event", "turn/end"}, {"reasonKind", " aborted "}}, "A"),
              KyvOutputs{edge("idle", "idle", "turn/end")});

    converger.handle_record(event("approval/request"), "A");
    converger.handle_record(event("question/requested"), "A");
    EXPECT_EQ(converger.handle_record({{"event", "turn/end"}, {"reasonKind", "error"}}, "A"),
              KyvOutputs{edge("waiting_approval", "error", "turn/end")});
    EXPECT_TRUE(converger.owners_needing_liveness().empty());
}

TEST_F(Converger, ALatchIsReleasedAtOneHundredTwentySecondsAndNotBefore) {
    for (const char* request : {"approval/request", "question/requested"}) {
        SCOPED_TRACE(request);
        const double start = clock.now();
        converger.handle_record(event(request), "A");
        CapturedLog log;
        clock.set(start + 119.9);
        EXPECT_EQ(converger.tick(), KyvOutputs{});
        clock.set(start + 120.0);
        const auto released = converger.tick();
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(std::get<KyvStateEdge>(released[0]).to, "working");
        EXPECT_EQ(log.count_containing("锁存超时，强制解除"), 1);
        converger.handle_record(status("idle"), "A");
    }
}

TEST_F(Converger, AFullRegistryOfBusyWritersRejectsNewcomersButReclaimsAnIdleOne) {
    for (int i = 0; i < 32; ++i) {
        converger.handle_record(status("working"), "inst:" + std::to_string(i));
    }
    CapturedLog log;
    EXPECT_EQ(converger.handle_record(status("waiting_approval"), "inst:late"), KyvOutputs{});
    EXPECT_EQ(converger.current_state(), KyvState::Working);
    EXPECT_EQ(log.count_containing("overflowCount=1（"), 1);
    for (int i = 2; i <= 64; ++i) {
        converger.handle_record(status("working"), "inst:late");
    }
    EXPECT_EQ(log.count_containing("保守拒接新写者"), 2);
    EXPECT_EQ(log.count_containing("overflowCount=64（"), 1);

    // The unnamed writer always has a place.
    EXPECT_EQ(converger.handle_record(event("approval/request"), ""),
              KyvOutputs{edge("working", "waiting_approval", "approval/request")});
    converger.handle_record(event("approval/decided"), "");

    // An idle writer among them gives its place up without an edge.
    converger.handle_record(status("idle"), "inst:5");
    EXPECT_TRUE(converger.admit_owner("inst:new").second);
    EXPECT_EQ(converger.handle_record(event("question/requested"), "inst:new"),
              KyvOutputs{edge("working", "waiting_question", "question/requested")});
}

TEST_F(Converger, OfflineDropsEveryWriterAndComingBackStartsFromIdle) {
    converger.handle_record(status("working"), "A");
    converger.handle_record(status("thinking"), "B");
    EXPECT_EQ(converger.set_online(false), KyvOutputs{edge("thinking", "offline")});
    EXPECT_EQ(converger.set_online(true), KyvOutputs{edge("offline", "idle")});
    EXPECT_TRUE(converger.owners_needing_liveness().empty());
}

TEST_F(Converger, RetiringAWriterDropsItsStateWithoutTurningItIntoSuccess) {
    converger.handle_record(status("working"), "A");
    EXPECT_EQ(converger.retire_scope("A"), KyvOutputs{edge("working", "idle")});

    converger.handle_record(event("turn/end"), "B");
    converger.handle_record(event("approval/request"), "A");
    // B's own success is still B's; A's wait simply leaves the fold.
    EXPECT_EQ(converger.retire_scope("A"), KyvOutputs{edge("waiting_approval", "success")});
    EXPECT_EQ(converger.retire_scope("nobody"), KyvOutputs{});
}

TEST_F(Converger, RecordsThatSayNothingChangeNothing) {
    const std::vector<Json> records = {
        {{"event", "zuzazo/request-run"},
         {"payload", {{"requiresApproval", false}}},
         {"requiresApproval", true}},
        {{"event", "zuzazo/request-run"}, {"requiresApproval", "true"}},
        status("offline"),
        status("busy"),
        {{"event", "user/message"}, {"sourceKind", "plugin"}, {"text", "injected"}},
        event("approval/requested"),
        event("bridge/diagnostic"),
        Json::array({"turn/start"}),
    };
    for (const auto& record : records) {
        SCOPED_TRACE(record.dump());
        EXPECT_EQ(converger.handle_record(record, "A"), KyvOutputs{});
    }
    EXPECT_EQ(converger.current_state(), KyvState::Idle);
    EXPECT_TRUE(converger.owners_needing_liveness().empty());
}

TEST_F(Converger, APersonsMessageIsReportedWithItsSessionAndStartsThinking) {
    const Json message = {{"event", "user/message"},
                          {"session_id", "s1"},
                          {"text", ""},
                          {"content", "你好"},
                          {"sourceKind", " user "}};
    EXPECT_EQ(converger.handle_record(message, "A"),
              (KyvOutputs{KyvHumanMessage{"s1", "你好"}, edge("idle", "thinking")}));
}

TEST(KyvEventMapping, EventsAndTheirSpecialRules) {
    struct Case {
        Json record;
        std::optional<KyvState> state;
    };
    const std::vector<Case> cases = {
        {event("turn/start"), KyvState::Thinking},
        {event("command/done"), KyvState::Working},
        {event("llm/retry"), KyvState::Error},
        {status(" waiting_question "), KyvState::WaitingQuestion},
        {{{"event", "zuzazo/request-run"}, {"payload", {{"requiresApproval", true}}}},
         KyvState::WaitingApproval},
        {{{"event", "zuzazo/request-run"}, {"payload", {{"other", 1}}}, {"requiresApproval", true}},
         KyvState::WaitingApproval},
        {{{"event", "zuzazo/request-run"}, {"payload", "text"}, {"requiresApproval", false}},
         std::nullopt},
        {event("turn/end"), KyvState::Success},
        {{{"event", "turn/end"}, {"reasonKind", "limit"}}, KyvState::Success},
        {{{"event", "turn/end"}, {"reasonKind", "aborted"}}, KyvState::Idle},
        {{{"event", "turn/end"}, {"reasonKind", "error"}}, KyvState::Error},
        {event("approval/resolved"), std::nullopt},
        {event("Turn/Start"), std::nullopt},
        {Json("turn/start"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.dump());
        EXPECT_EQ(map_event_to_state(c.record), c.state);
    }
}

TEST(KyvPorts, TheUsualPortsWithTheGivenOneAndAValidKyvPort) {
    struct Case {
        std::optional<std::string> env;
        std::vector<int> ports;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {3080, 19387, 38080}}, {"4000", {3080, 4000, 19387, 38080}},
        {" 38080 ", {3080, 19387, 38080}},    {"40x0", {3080, 19387, 38080}},
        {"", {3080, 19387, 38080}},           {"99999999999999999999", {3080, 19387, 38080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env.value_or("<unset>"));
        ScopedEnv env("KYV_PORT", c.env);
        EXPECT_EQ(candidate_ports(3080), c.ports);
    }
    ScopedEnv env("KYV_PORT", "5000");
    EXPECT_EQ(candidate_ports(19000), (std::vector<int>{3080, 5000, 19000, 19387, 38080}));
}

// Turn identities.

Json turn(const std::string& name, const std::string& session, const std::string& number,
          const std::string& step = "s") {
    Json record = {{"event", name}, {"sessionId", session}, {"step", step}};
    if (!number.empty()) {
        record["sourceTurn"] = number;
    }
    return record;
}

TEST(TurnCompletion, AMirroredStartIsKnownAndBothEndsShareTheTurnsIdentity) {
    TurnCompletionTracker tracker;
    EXPECT_FALSE(tracker.is_duplicate_start(turn("turn/start", "S", "7"), "inst:a"));
    EXPECT_EQ(tracker.observe(turn("turn/start", "S", "7"), nullptr, "inst:a"), std::nullopt);
    EXPECT_TRUE(tracker.is_duplicate_start(turn("turn/start", "S", "7"), "inst:b"));
    const auto from_a = tracker.observe(turn("turn/end", "S", "7"), nullptr, "inst:a");
    ASSERT_TRUE(from_a);
    EXPECT_EQ(tracker.observe(turn("turn/end", "S", "7"), nullptr, "inst:b"), from_a);
    // Neither a failed nor an aborted end is a completion.
    const Json failed = {{"event", "turn/end"}, {"sessionId", "S"}, {"reasonKind", "error"}};
    EXPECT_EQ(tracker.observe(failed), std::nullopt);
}

TEST(TurnCompletion, InterleavedTurnsKeepTheirOwnIdentities) {
    // An end without a turn number goes by the session's current turn.
    const Json unnumbered_end = turn("turn/end", "S", "");
    TurnCompletionTracker tracker;
    tracker.observe(turn("turn/start", "S", "7"), nullptr, "inst:a");
    const auto a7 = tracker.observe(turn("turn/end", "S", "7"), nullptr, "inst:a");
    tracker.observe(turn("turn/start", "S", "8"), nullptr, "inst:a");
    tracker.observe(turn("turn/start", "S", "7"), nullptr, "inst:b");
    const auto b7 = tracker.observe(turn("turn/end", "S", "7"), nullptr, "inst:b");
    const auto a8 = tracker.observe(turn("turn/end", "S", "8"), nullptr, "inst:a");
    ASSERT_TRUE(a7 && a8);
    EXPECT_EQ(a7, b7);
    EXPECT_NE(a7, a8);
    // B's late start of turn 7 did not take turn 8's place.
    EXPECT_EQ(tracker.observe(unnumbered_end), a8);

    // Nor does the late start of a turn never seen, which still binds it.
    TurnCompletionTracker late;
    late.observe(turn("turn/start", "S", "8"), nullptr, "inst:a");
    late.observe(turn("turn/start", "S", "6"), nullptr, "inst:b");
    const auto end8 = late.observe(turn("turn/end", "S", "8"), nullptr, "inst:a");
    const auto end6 = late.observe(turn("turn/end", "S", "6"), nullptr, "inst:b");
    ASSERT_TRUE(end8 && end6);
    EXPECT_NE(end8, end6);
    EXPECT_EQ(late.observe(unnumbered_end), end8);
}

TEST(TurnCompletion, UnseenStartsCursorsAndResetsStillGiveStableDistinctIdentities) {
    TurnCompletionTracker tracker;
    const auto first = tracker.observe(turn("turn/end", "S", "9"), nullptr, "inst:a");
    ASSERT_TRUE(first);
    EXPECT_EQ(tracker.observe(turn("turn/end", "S", "9"), nullptr, "inst:b"), first);

    const Json bare = event("turn/end");
    EXPECT_EQ(tracker.observe(bare), std::nullopt);
    const ReadCursor cursor{"/b/kyv-1.jsonl", {3, 4}, 120};
    const auto by_line = tracker.observe(bare, &cursor);
    ASSERT_TRUE(by_line);
    EXPECT_EQ(*by_line, TurnIdentity(TurnEndCursor{"/b/kyv-1.jsonl", 3, 4, 120}));
    EXPECT_NE(by_line, first);

    tracker.reset();
    const auto after = tracker.observe(turn("turn/end", "S", "9"), nullptr, "inst:a");
    ASSERT_TRUE(after);
    EXPECT_GT(std::get<TurnEnd>(*after).token, std::get<TurnEnd>(*first).token);
}

TEST(TurnCompletion, WithoutTurnNumbersOnlyTwoDifferentBootIdentitiesMakeAMirror) {
    struct Case {
        std::string first;
        std::string second;
        Json copy;
        bool mirror;
    };
    const Json start = turn("turn/start", "S", "");
    const std::vector<Case> cases = {
        {"inst:a", "inst:b", start, true},
        {"inst:a", "inst:a", start, false},
        {"file:/b/kyv-1.jsonl:(1, 2)", "file:/b/kyv-2.jsonl:(1, 3)", start, false},
        {"inst:a", "inst:b", turn("turn/start", "S", "", "other"), false},
        {"inst:a", "inst:b", {{"event", "user/message"}, {"sessionId", "S"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy.dump() + " " + c.first + " / " + c.second);
        TurnCompletionTracker tracker;
        tracker.observe(start, nullptr, c.first);
        EXPECT_EQ(tracker.is_duplicate_start(c.copy, c.second), c.mirror);
    }
}

}  // namespace
