// The next-animation roll over injected randomness and the single-slot
// predictor that times it and judges whether its result still fits.
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/media/predictive_prewarm.h"

namespace pet::media {
namespace {

using Names = std::vector<std::string>;
using MaybeName = std::optional<std::string>;

// Hands out scripted numbers and picks, and counts what was drawn.
class ScriptedRandom final : public RandomSource {
  public:
    std::deque<double> uniforms;
    std::deque<std::size_t> picks;
    int uniform_draws = 0;
    std::vector<std::size_t> pick_counts;  // the candidate count of each pick

    // The roll never asks for a ranged integer.
    int randint(int lo, int /*hi*/) override { return lo; }
    double uniform() override {
        ++uniform_draws;
        const double r = uniforms.empty() ? 0.0 : uniforms.front();
        if (!uniforms.empty()) {
            uniforms.pop_front();
        }
        return r;
    }
    std::size_t pick_index(std::size_t count) override {
        pick_counts.push_back(count);
        const std::size_t i = picks.empty() ? 0 : picks.front();
        if (!picks.empty()) {
            picks.pop_front();
        }
        return i;
    }
};

TEST(PickFromPool, ExcludesEveryOccurrenceUnlessNothingElseIsLeft) {
    struct Case {
        Names pool;
        MaybeName exclude;
        std::size_t pick;
        MaybeName expected;
        std::size_t candidates;
    };
    const std::vector<Case> cases = {
        {{"a", "b", "a", "c"}, "a", 1, "c", 2},
        {{"a", "a"}, "a", 1, "a", 2},  // only the excluded name: the whole pool
        {{"a", "b"}, std::nullopt, 1, "b", 2},
        {{}, "a", 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        ScriptedRandom rng;
        rng.picks = {c.pick};
        EXPECT_EQ(pick_from_pool(c.pool, c.exclude, &rng), c.expected);
        EXPECT_EQ(rng.pick_counts.size(), c.expected ? 1u : 0u);
        if (!rng.pick_counts.empty()) {
            EXPECT_EQ(rng.pick_counts[0], c.candidates);
        }
    }
    // The process generator stays inside the pool.
    for (int i = 0; i < 50; ++i) {
        const MaybeName name = pick_from_pool({"x", "y", "z"}, "y");
        ASSERT_TRUE(name == "x" || name == "z");
    }
}

TEST(RollNext, BranchesOnOneNumberAndFallsBackToTheActs) {
    const RollPools full{{"idle"}, {"turn"}, {"act", "cur"}, {"move"}};
    const RollPools sparse{{}, {}, {"act", "cur"}, {}};
    const RollPools only_current{{"cur"}, {"cur"}, {"cur"}, {"cur"}};
    struct Case {
        const char* what;
        RollPools pools;
        double r;
        MaybeName expected;
    };
    const std::vector<Case> cases = {
        {"idle", full, 0.0, "idle"},
        {"idle edge", full, 0.2999, "idle"},
        {"turn", full, 0.3, "turn"},
        {"act", full, 0.4, "act"},
        {"act edge", full, 0.7999, "act"},
        {"move", full, 0.8, "move"},
        {"no idles: acts without the current", sparse, 0.1, "act"},
        {"no turns: acts without the current", sparse, 0.35, "act"},
        {"no moves: acts without the current", sparse, 0.9, "act"},
        {"a move may repeat the current", only_current, 0.9, "cur"},
        {"an act repeats only when nothing else is left", only_current, 0.5, "cur"},
        {"nothing to roll", RollPools{}, 0.5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRandom rng;
        rng.uniforms = {c.r};
        EXPECT_EQ(roll_next(c.pools, std::string("cur"), &rng), c.expected);
        EXPECT_EQ(rng.uniform_draws, 1);
        EXPECT_EQ(rng.pick_counts.size(), c.expected ? 1u : 0u);
    }
    // A move is picked among all moves, the current one included.
    ScriptedRandom rng;
    rng.uniforms = {0.95};
    rng.picks = {1};
    EXPECT_EQ(roll_next({{}, {}, {}, {"walk", "cur"}}, std::string("cur"), &rng), "cur");
    EXPECT_EQ(rng.pick_counts, (std::vector<std::size_t>{2}));
}

// A predictor whose roll answers from a script and which records its warms.
struct Harness {
    std::deque<MaybeName> rolls;
    std::vector<MaybeName> roll_excludes;
    Names warmed;
    bool warm_throws = false;
    std::function<bool(const std::string&)> should = [](const std::string&) { return true; };
    PredictivePrewarm predictor{[this](const MaybeName& exclude) -> MaybeName {
                                    roll_excludes.push_back(exclude);
                                    if (rolls.empty()) {
                                        return std::nullopt;
                                    }
                                    MaybeName next = rolls.front();
                                    rolls.pop_front();
                                    return next;
                                },
                                [this](const std::string& name) {
                                    warmed.push_back(name);
                                    if (warm_throws) {
                                        throw std::runtime_error("warm failed");
                                    }
                                },
                                [this](const std::string& name) { return should(name); }};
};

TEST(PredictivePrewarm, RollsOncePerGenerationWithinTheLead) {
    Harness h;
    h.rolls = {"act_b", "idle_b"};
    h.predictor.begin_anim("act_a");
    // 10 frames at 10 fps: 0.5 s left at frame 4 is beyond a 0.35 s lead.
    EXPECT_FALSE(h.predictor.on_frame("act_a", 4, 10, 10.0, 1, 0.35, "act_a"));
    EXPECT_TRUE(h.roll_excludes.empty());
    EXPECT_TRUE(h.predictor.on_frame("act_a", 9, 10, 10.0, 1, 0.35, "act_a"));
    ASSERT_TRUE(h.predictor.prediction());
    EXPECT_EQ(h.predictor.prediction()->name, "act_b");
    EXPECT_EQ(h.predictor.prediction()->context_anim, "act_a");
    EXPECT_EQ(h.predictor.prediction()->gen, 1);
    EXPECT_EQ(h.roll_excludes, (std::vector<MaybeName>{"act_a"}));
    EXPECT_EQ(h.warmed, (Names{"act_b"}));
    // Once per generation.
    EXPECT_FALSE(h.predictor.on_frame("act_a", 9, 10, 10.0, 1, 0.35, "act_a"));
    // A new animation: a new roll replaces the old prediction.
    h.predictor.begin_anim("act_b");
    EXPECT_TRUE(h.predictor.on_frame("act_b", 9, 10, 10.0, 1, 0.35, "act_b"));
    EXPECT_EQ(h.predictor.prediction()->name, "idle_b");
    EXPECT_EQ(h.predictor.prediction()->gen, 2);
    EXPECT_EQ(h.predictor.counts().made, 2);
}

TEST(PredictivePrewarm, ThrottleStretchesTheRemainingTime) {
    // 10 frames left at 24 fps halved by the throttle: 10 / 12 s.
    for (const auto& [lead, predicts] : {std::pair{0.8, false}, std::pair{0.84, true}}) {
        Harness h;
        h.rolls = {"next"};
        EXPECT_EQ(h.predictor.on_frame("cur", 89, 100, 24.0, 2, lead), predicts) << lead;
    }
    // Divisor 0 counts as 1: 10 / 24 s.
    Harness h;
    h.rolls = {"next"};
    EXPECT_TRUE(h.predictor.on_frame("cur", 89, 100, 24.0, 0, 0.42));
}

TEST(PredictivePrewarm, NoPredictionFromBadFramesOrAnAbsentRoll) {
    struct Case {
        long long n;
        long long frames;
        double fps;
        double lead;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : std::vector<Case>{{0, 10, 0.0, 1.0},
                                           {0, 10, -24.0, 1.0},
                                           {0, 10, nan, 1.0},
                                           {0, 0, 24.0, 1.0},
                                           {-1, 10, 24.0, 1.0},
                                           {9, 10, 24.0, nan}}) {
        Harness h;
        h.rolls = {"next"};
        EXPECT_FALSE(h.predictor.on_frame("cur", c.n, c.frames, c.fps, 1, c.lead));
        EXPECT_TRUE(h.roll_excludes.empty());
    }
    Harness h;  // the roll gives nothing: nothing stored, nothing counted
    EXPECT_FALSE(h.predictor.on_frame("cur", 9, 10, 24.0, 1, 0.35));
    EXPECT_FALSE(h.predictor.prediction());
    EXPECT_EQ(h.predictor.counts().made, 0);
}

TEST(PredictivePrewarm, StoresEveryRollButWarmsOnlyWhatIsWorthIt) {
    Harness h;
    h.should = [](const std::string& name) { return name.rfind("act", 0) == 0; };
    h.rolls = {"idle_b"};
    EXPECT_TRUE(h.predictor.on_frame("cur", 9, 10, 24.0, 1, 0.35, "cur"));
    EXPECT_EQ(h.predictor.prediction()->name, "idle_b");
    EXPECT_TRUE(h.warmed.empty());
    // A failing warm still makes the prediction.
    h.warm_throws = true;
    h.rolls = {"act_b"};
    h.predictor.begin_anim("x");
    EXPECT_TRUE(h.predictor.on_frame("x", 9, 10, 24.0, 1, 0.35, "x"));
    EXPECT_EQ(h.warmed, (Names{"act_b"}));
    EXPECT_EQ(h.predictor.counts().made, 2);
}

TEST(PredictivePrewarm, ConsumeJudgesContextGenerationAndRepeats) {
    struct Case {
        const char* what;
        std::string predicted;
        bool interrupted;  // another animation was bound since the roll
        std::string context;
        Names moves;
        MaybeName expected;
    };
    const std::vector<Case> cases = {
        {"valid", "act_b", false, "act_a", {}, "act_b"},
        {"interrupted", "act_b", true, "act_a", {}, std::nullopt},
        {"other context", "act_b", false, "idle_a", {}, std::nullopt},
        {"an act repeating the current", "act_a", false, "act_a", {"walk"}, std::nullopt},
        {"a move repeating the current", "act_a", false, "act_a", {"act_a"}, "act_a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.rolls = {c.predicted};
        h.predictor.begin_anim("act_a");
        ASSERT_TRUE(h.predictor.on_frame("act_a", 9, 10, 24.0, 1, 0.35, "act_a"));
        if (c.interrupted) {
            h.predictor.begin_anim("click_a");
        }
        EXPECT_EQ(h.predictor.consume(c.context, std::string("act_a"), true, c.moves), c.expected);
        EXPECT_FALSE(h.predictor.prediction());
        EXPECT_EQ(h.predictor.counts().hit, c.expected ? 1 : 0);
        EXPECT_EQ(h.predictor.counts().miss_invalid, c.expected ? 0 : 1);
        // Taken either way: a second consume finds nothing and counts nothing.
        EXPECT_EQ(h.predictor.consume(c.context, std::string("act_a"), false), std::nullopt);
        EXPECT_EQ(h.predictor.counts().hit + h.predictor.counts().miss_invalid, 1);
    }
}

TEST(PredictivePrewarm, ClearDropsThePredictionAndKeepsTheGeneration) {
    Harness h;
    h.rolls = {"act_b", "act_c"};
    h.predictor.begin_anim("act_a");
    ASSERT_TRUE(h.predictor.on_frame("act_a", 9, 10, 24.0, 1, 0.35));
    h.predictor.clear();
    EXPECT_FALSE(h.predictor.prediction());
    EXPECT_EQ(h.predictor.generation(), 1);
    // The slot is free again within the same generation.
    EXPECT_TRUE(h.predictor.on_frame("act_a", 9, 10, 24.0, 1, 0.35));
    EXPECT_EQ(h.predictor.consume("act_a", std::string("act_a"), false), "act_c");
}

}  // namespace
}  // namespace pet::media
