// The cost of a turn from balance snapshots, and model-access retry
// streaks per session.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pet/agent_link/agent_cost_tracker.h"
#include "pet/agent_link/model_access_tracker.h"
#include "tests/support/fake_clock.h"

namespace pet::agent_link {
namespace {

using json::Json;
using Text = std::optional<std::string>;

TEST(FormatCost, AmountsAndTheConcurrentMark) {
    const std::vector<std::tuple<double, bool, std::string>> cases = {
        {0.0, false, "本轮消费不足 ¥0.01"},
        {0.0049, false, "本轮消费不足 ¥0.01"},
        {0.005, false, "本轮消费 ¥0.01"},
        {0.0123, false, "本轮消费 ¥0.01"},
        {1.5, false, "本轮消费 ¥1.50"},
        {1.5, true, "本轮消费 ¥1.50（含其他会话）"},
        {0.0, true, "本轮消费不足 ¥0.01（含其他会话）"},
    };
    for (const auto& [delta, concurrent, text] : cases) {
        EXPECT_EQ(format_cost(delta, concurrent), text) << delta;
    }
}

TEST(BaseUrlOnHost, TheHostOrOneBelowItCountsNotTheTextElsewhere) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://api.deepseek.com", true},
        {"https://API.DeepSeek.com/v1/", true},
        {"https://eu.api.deepseek.com:8443/v1", true},
        {"  https://api.deepseek.com/v1  ", true},
        {"https://xapi.deepseek.com", false},
        {"https://api.deepseek.com.example", false},
        {"https://example.com/api.deepseek.com", false},
        {"https://example.com/?u=https://api.deepseek.com", false},
        {"https://api.deepseek.com@example.com", false},
        {"api.deepseek.com/v1", false},
        {"", false},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(base_url_on_host(url, "api.deepseek.com"), expected) << url;
    }
    EXPECT_FALSE(base_url_on_host("https://api.deepseek.com", ""));
}

TEST(AgentCostTracker, ATurnNeedsItsOwnStartingBalance) {
    pet::testing::FakeClock clock;
    AgentCostTracker tracker(clock.fn());
    EXPECT_EQ(tracker.finish("kyv", 9.0), Text{}) << "no begin";
    tracker.begin("kyv");
    EXPECT_TRUE(tracker.is_tracking("kyv"));
    EXPECT_EQ(tracker.finish("kyv", 9.0), Text{}) << "the start query never came back";
    EXPECT_FALSE(tracker.is_tracking("kyv"));

    tracker.begin("kyv");
    tracker.set_baseline("kyv", 10.00);
    EXPECT_EQ(tracker.finish("kyv", 9.99), Text("本轮消费 ¥0.01"));
    for (const double end : {10.00, 10.20}) {
        tracker.begin("kyv");
        tracker.set_baseline("kyv", 10.00);
        EXPECT_EQ(tracker.finish("kyv", end), Text("本轮消费不足 ¥0.01")) << end;
    }

    // A late answer after an abort, and a baseline left from an earlier
    // turn, are never this turn's start.
    tracker.begin("kyv");
    tracker.abort("kyv");
    tracker.set_baseline("kyv", 10.0);
    EXPECT_EQ(tracker.finish("kyv", 9.0), Text{});
    tracker.begin("kyv");
    tracker.set_baseline("kyv", 10.0);
    tracker.begin("kyv");
    EXPECT_EQ(tracker.finish("kyv", 9.0), Text{});
}

TEST(AgentCostTracker, OverlappingTurnsAreMarkedUntilNoneIsMeasured) {
    AgentCostTracker tracker([] { return 0.0; });
    tracker.begin("a");
    tracker.set_baseline("a", 10.0);
    tracker.begin("b");
    tracker.set_baseline("b", 10.0);
    EXPECT_TRUE(tracker.concurrent());
    EXPECT_EQ(tracker.finish("a", 9.0), Text("本轮消费 ¥1.00（含其他会话）"));
    EXPECT_FALSE(tracker.concurrent());
    EXPECT_EQ(tracker.finish("b", 8.0), Text("本轮消费 ¥2.00（含其他会话）"));
    tracker.begin("a");
    tracker.set_baseline("a", 8.0);
    EXPECT_EQ(tracker.finish("a", 7.5), Text("本轮消费 ¥0.50"));
}

// A semantic event as the normalizer gives it.
struct Event : agent_event_normalizer::SemanticEvent {
    Event(std::string name, Json payload, std::string session = "s1", std::string from = "kyv") {
        event = std::move(name);
        data = std::move(payload);
        session_id = std::move(session);
        source = std::move(from);
    }
    agent_event_normalizer::SemanticKind semantic_kind() const override {
        return agent_event_normalizer::SemanticKind::Lifecycle;
    }
};

std::optional<int> count_of(const std::optional<Json>& report) {
    return report ? std::optional<int>((*report)["consecutiveRetryCount"].get<int>())
                  : std::nullopt;
}

const Json RATE_LIMITED = {{"failure", {{"code", "429"}}}};

TEST(ModelAccessTracker, RetriesCountUntilTheSessionMovesOn) {
    ModelAccessTracker tracker;
    for (int count = 1; count <= 3; ++count) {
        EXPECT_EQ(count_of(tracker.consume(Event("llm/retry", RATE_LIMITED))), count);
    }
    struct Step {
        const char* label;
        Event event;
        bool keeps;
    };
    const Step steps[] = {
        {"tool/call ends it", Event("tool/call", Json::object()), false},
        {"a failed tool result keeps it", Event("tool/result", {{"ok", false}}), true},
        {"ok as the text error keeps it", Event("tool/result", {{"ok", "error"}}), true},
        {"a result without ok ends it", Event("tool/result", Json::object()), false},
        {"a connection error keeps it", Event("error", {{"errorCode", "ECONNRESET"}}), true},
        {"another error ends it", Event("error", {{"errorCode", "EINVAL"}}), false},
        {"a retry for another reason keeps it",
         Event("llm/retry", {{"failure", {{"code", "BAD_JSON"}, {"message", "parse"}}}}), true},
        {"a case-different name ends it", Event("Turn/End", Json::object()), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        tracker.consume(Event("llm/retry", RATE_LIMITED));
        const int before = *count_of(tracker.consume(Event("llm/retry", RATE_LIMITED)));
        EXPECT_EQ(tracker.consume(step.event), std::nullopt);
        EXPECT_EQ(count_of(tracker.consume(Event("llm/retry", RATE_LIMITED))),
                  step.keeps ? before + 1 : 1);
        tracker.consume(Event("turn/end", Json::object()));
    }
}

TEST(ModelAccessTracker, ClassificationSessionsAndReports) {
    const std::vector<std::pair<Json, bool>> payloads = {
        {{{"errorMessage", "socket hang up"}}, true},
        {{{"failure", {{"message", "Rate-Limit reached"}}}}, true},
        {{{"failure", {{"code", " resource_exhausted "}}}}, true},
        {{{"failure", {{"code", 0}}}, {"errorCode", "ETIMEDOUT"}}, true},
        {{{"failure", "text"}, {"code", "EPIPE"}}, true},
        {{{"errorMessage", "request timed out"}}, true},
        {{{"errorMessage", "connection closed"}}, true},
        {{{"errorCode", "E42"}, {"errorMessage", "4290 items"}}, false},
    };
    for (const auto& [payload, counts] : payloads) {
        EXPECT_EQ(ModelAccessTracker::is_model_access(Event("llm/retry", payload)), counts)
            << payload.dump();
    }

    ModelAccessTracker tracker;
    EXPECT_EQ(tracker.consume(Event("llm/retry", RATE_LIMITED, "")), std::nullopt)
        << "no session, no streak";
    tracker.consume(
        Event("llm/retry",
              {{"failure", {{"code", "429"}}}, {"provider", "deepseek"}, {"model", "chat"}}));
    tracker.consume(Event("llm/retry", RATE_LIMITED, "s1", "claude"));
    EXPECT_EQ(tracker.consume(Event("llm/retry", RATE_LIMITED)), (Json{{"sessionId", "s1"},
                                                                       {"consecutiveRetryCount", 2},
                                                                       {"provider", "deepseek"},
                                                                       {"model", "chat"}}));
    EXPECT_EQ(count_of(tracker.consume(Event("llm/retry", RATE_LIMITED, "s1", "claude"))), 2);
}

// Sessions that never end their streak are forgotten oldest-used first.
TEST(ModelAccessTracker, StreaksAreCappedLeastRecentlyUsedFirst) {
    ModelAccessTracker tracker;
    for (std::size_t session = 0; session < ModelAccessTracker::MAX_STREAKS; ++session) {
        tracker.consume(Event("llm/retry", RATE_LIMITED, "s" + std::to_string(session)));
    }
    tracker.consume(Event("llm/retry", RATE_LIMITED, "s0"));  // used again
    tracker.consume(Event("llm/retry", RATE_LIMITED, "new"));
    EXPECT_EQ(tracker.size(), ModelAccessTracker::MAX_STREAKS);
    EXPECT_EQ(count_of(tracker.consume(Event("llm/retry", RATE_LIMITED, "s0"))), 3);
    EXPECT_EQ(count_of(tracker.consume(Event("llm/retry", RATE_LIMITED, "s1"))), 1)
        << "the least recently used went";
    tracker.clear();
    EXPECT_EQ(tracker.size(), 0u);
}

}  // namespace
}  // namespace pet::agent_link
