#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "pet/motion/movement.h"

namespace pet::motion {
namespace {

// Returns scripted draws and records the ranges asked for.
class ScriptedRandom final : public RandomSource {
  public:
    int next_int = 0;
    std::size_t next_index = 0;
    std::vector<std::pair<int, int>> ranges;
    int picks = 0;

    int randint(int lo, int hi) override {
        ranges.emplace_back(lo, hi);
        return std::clamp(next_int, lo, hi);
    }
    std::size_t pick_index(std::size_t) override {
        ++picks;
        return next_index;
    }
};

TEST(WanderReach, BoundsOfTheBodyCentre) {
    const BodyReach r = body_reach(0, 1919, 300, 120, 20);
    EXPECT_DOUBLE_EQ(r.cx, 360);
    EXPECT_DOUBLE_EQ(r.left_bound, 80);
    EXPECT_DOUBLE_EQ(r.right_bound, 1839);
}

TEST(WanderDirection, DrawsOnlyWhenBothSidesHaveRoom) {
    ScriptedRandom rnd;
    EXPECT_EQ(choose_move_direction(160, 100, 219, 60, rnd), -1);  // 60 left, 59 right
    EXPECT_EQ(choose_move_direction(159, 100, 219, 60, rnd), 1);
    EXPECT_EQ(choose_move_direction(150, 100, 200, 60, rnd), std::nullopt);
    EXPECT_EQ(rnd.picks, 0);
    rnd.next_index = 1;
    EXPECT_EQ(choose_move_direction(500, 100, 900, 60, rnd), 1);
    rnd.next_index = 0;
    EXPECT_EQ(choose_move_direction(500, 100, 900, 60, rnd), -1);
    EXPECT_EQ(rnd.picks, 2);
}

TEST(WanderFacing, InwardWithHysteresisBand) {
    const std::pair<double, std::optional<QString>> cases[] = {
        {429, QStringLiteral("right")},
        {430, std::nullopt},
        {500, std::nullopt},
        {570, std::nullopt},
        {571, QStringLiteral("left")},
    };
    for (const auto& [cx, want] : cases) {
        EXPECT_EQ(inward_facing(cx, 0, 1000), want) << cx;
    }
}

TEST(WanderTargetY, OffsetRangeAndClamping) {
    ScriptedRandom rnd;
    // Area too low for the body: the start, truncated, without drawing.
    EXPECT_EQ(wander_target_y(123.9, 0, 200, 180, 20, rnd), 123);
    EXPECT_TRUE(rnd.ranges.empty());
    // 1000 usable px allow ±250.
    rnd.next_int = 250;
    EXPECT_EQ(wander_target_y(400.7, 0, 1240, 200, 20, rnd), 650);
    EXPECT_EQ(rnd.ranges.back(), std::make_pair(-250, 250));
    // 100 usable px still draw ±40, then clamp into the span.
    rnd.next_int = -40;
    EXPECT_EQ(wander_target_y(30, 0, 340, 200, 20, rnd), 20);
    EXPECT_EQ(rnd.ranges.back(), std::make_pair(-40, 40));
}

struct QuantizeCase {
    double distance, stride, room, loop_duration;
    int loops;
    double moved, duration;
};

TEST(QuantizeMove, WholeGaitLoopsWithinTheRoom) {
    const QuantizeCase cases[] = {
        {300, 120, 1000, 1.2, 2, 240, 2.4},
        {180, 120, 200, 1.2, 1, 120, 1.2},
        {100, 120, 70, 1.0, 1, 70, 1.0},
        {180, 120, 1000, 1.0, 2, 240, 2.0},  // 1.5 rounds to even: 2
        {420, 120, 1000, 1.0, 4, 480, 4.0},  // 3.5 → 4
        {50, 0.2, 1000, 1.0, 50, 50, 50.0},  // stride at least 1
        {1e9, 120, 360, 1.0, 3, 360, 3.0},
    };
    for (const QuantizeCase& c : cases) {
        const QuantizedMove q = quantize_move(c.distance, c.stride, c.room, c.loop_duration);
        EXPECT_EQ(q.loops, c.loops) << c.distance << "/" << c.stride;
        EXPECT_DOUBLE_EQ(q.distance, c.moved) << c.distance << "/" << c.stride;
        EXPECT_DOUBLE_EQ(q.duration, c.duration) << c.distance << "/" << c.stride;
    }
}

MovePlan plan_of(int loops, int frames_per_loop, std::vector<double> curve = {}) {
    MovePlan plan;
    plan.start_x = 100;
    plan.target_x = 340;
    plan.start_y = 50;
    plan.target_y = 74;
    plan.loops = loops;
    plan.frames_per_loop = frames_per_loop;
    plan.total_frames = loops * frames_per_loop;
    plan.curve = std::move(curve);
    plan.duration = loops * 1.0;
    return plan;
}

TEST(MovePosition, WithoutCurveEndsExactlyOnTarget) {
    const MovePlan plan = plan_of(2, 12);
    EXPECT_DOUBLE_EQ(move_position_at_frame(plan, 22).x, 100 + 240.0 * 22 / 24);
    EXPECT_EQ(move_position_at_frame(plan, 23), (Vec2{340, 74}));
    EXPECT_EQ(move_position_at_frame(plan, -3), (Vec2{100, 50}));
    EXPECT_DOUBLE_EQ(move_position_at_frame(plan, 6).y, 56);
}

TEST(MovePosition, FlatCurveStretchKeepsThePetStillInBothTopologies) {
    // Frames 3 to 6 of an 8-frame loop do not step forward.
    const std::vector<double> curve = {0.0, 0.1, 0.3, 0.5, 0.5, 0.5, 0.5, 0.8};
    const MovePlan plan = plan_of(2, 8, curve);
    const double at3 = move_position_at_frame(plan, 3).x;
    for (double f : {3.5, 4.0, 5.0, 6.0}) {
        EXPECT_EQ(move_position_at_frame(plan, f).x, at3) << f;
    }
    EXPECT_DOUBLE_EQ(at3, 100 + 240 * (0.5 / 2));
    EXPECT_GT(move_position_at_frame(plan, 6.5).x, at3);
    // Second loop, fractional frame between curve entries 1 and 2.
    EXPECT_DOUBLE_EQ(move_position_at_frame(plan, 9.5).x, 100 + 240 * ((1 + 0.2) / 2));

    // The same curve read by elapsed time (loop duration 0.8 s: 0.1 s per frame).
    const double p3 = curve_progress_at_time(curve, 8, 2, 0.4, 0.8);
    EXPECT_DOUBLE_EQ(p3, 0.25);
    EXPECT_DOUBLE_EQ(curve_progress_at_time(curve, 8, 2, 0.55, 0.8), p3);
    EXPECT_DOUBLE_EQ(curve_progress_at_time(curve, 8, 2, -1.0, 0.8), 0.0);
}

TEST(MovePosition, ProgressAtTimeWithoutCurveOrDuration) {
    EXPECT_EQ(curve_progress_at_time({}, 8, 2, 0.5, 0.0), 1.0);
    EXPECT_EQ(curve_progress_at_time({0, 1}, 8, 2, 0.5, -1.0), 1.0);
    EXPECT_DOUBLE_EQ(curve_progress_at_time({}, 8, 2, 0.5, 1.0), 0.25);
    EXPECT_EQ(curve_progress_at_time({}, 8, 2, 5.0, 1.0), 1.0);
}

class FakeWindow final : public MoveAnimHost {
  public:
    std::optional<MovePlan> plan;
    QString mode;
    bool paused = false;
    bool is_closing = false;
    std::vector<Vec2> moves;

    const MovePlan* move_plan() const override { return plan ? &*plan : nullptr; }
    QString physics_mode() const override { return mode; }
    bool hidden_paused() const override { return paused; }
    bool closing() const override { return is_closing; }
    void move_window_towards(double x, double y) override { moves.push_back({x, y}); }
};

TEST(MoveAnimTick, InterpolatesAtMostOneFrameAhead) {
    FakeWindow window;
    window.plan = plan_of(2, 12);  // 24 frames over 2 s: 12 fps
    window.plan->anchor_frames = 5;
    window.plan->anchor_time = 10.0;

    move_anim_tick(window, 10.0 + 0.5 / 12);  // half a frame later
    ASSERT_EQ(window.moves.size(), 1u);
    EXPECT_NEAR(window.moves.back().x, move_position_at_frame(*window.plan, 5.5).x, 1e-9);

    move_anim_tick(window, 60.0);  // the decoder stalled: wait at the next frame
    EXPECT_DOUBLE_EQ(window.moves.back().x, move_position_at_frame(*window.plan, 6).x);

    window.plan->anchor_frames = 23;  // the last frame belongs to the frame handler
    move_anim_tick(window, 60.0);
    EXPECT_EQ(window.moves.size(), 2u);
}

TEST(MoveAnimTick, DoesNothingWhileBusyOrWithoutAPlan) {
    FakeWindow window;
    move_anim_tick(window, 1.0);
    window.plan = plan_of(1, 12);
    window.plan->anchor_time = 0.0;
    for (const char* mode : {"drag", "throw"}) {
        window.mode = mode;
        move_anim_tick(window, 0.05);
    }
    window.mode.clear();
    window.paused = true;
    move_anim_tick(window, 0.05);
    window.paused = false;
    window.is_closing = true;
    move_anim_tick(window, 0.05);
    window.is_closing = false;
    move_anim_tick(window, 0.0);  // no time passed since the anchor
    window.plan->duration = 0;
    move_anim_tick(window, 0.05);
    EXPECT_TRUE(window.moves.empty());
}

}  // namespace
}  // namespace pet::motion
