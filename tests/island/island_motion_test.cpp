// The capsule's springs and the status dot's rules as plain values, with
// the clock passed in.
#include <gtest/gtest.h>

#include "pet/island/agent_status.h"
#include "pet/island/island_motion.h"

namespace pet::island {
namespace {

// Ticks of 16 ms until rest; the number of ticks taken.
int run_to_rest(IslandMotion& motion, double& now, double target = 1.0, int limit = 2000) {
    int ticks = 0;
    while (motion.moving(now, target) && ticks < limit) {
        now += 0.016;
        motion.step(0.016, target);
        ++ticks;
        EXPECT_LE(std::abs(motion.kick_y()), KICK_MAX_PX);
        EXPECT_LE(std::abs(motion.kick_x()), KICK_MAX_PX);
        EXPECT_GE(motion.squish(), SQUISH_MIN);
        EXPECT_LE(motion.scale(), SCALE_MAX);
    }
    motion.come_to_rest(target);
    return ticks;
}

TEST(IslandMotion, BounceKicksAtMostSixAndAHalfPixelsAndComesBack) {
    const struct {
        const char* kind;
        double kick;
        bool breathes;
    } cases[] = {{"reply", 6.5, true},
                 {"balance", 5.0, false},
                 {"tier", 5.5, false},
                 {"generic", 4.5, false},
                 {"whatever", 4.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        IslandMotion motion;
        double now = 100.0;
        motion.notify_event(c.kind, now);
        EXPECT_DOUBLE_EQ(motion.kick_y(), c.kick);
        EXPECT_LT(motion.squish_velocity(), 0.0);
        EXPECT_EQ(motion.breathing(now + 4.9), c.breathes);
        EXPECT_FALSE(motion.breathing(now + 5.1));
        const int ticks = run_to_rest(motion, now);
        EXPECT_LT(ticks, 2000);
        EXPECT_FALSE(motion.moving(now, 1.0));
        if (c.breathes) {
            EXPECT_GE(now, 105.0);  // breathing keeps it moving for 5 s
        }
    }
    IslandMotion big;
    big.bounce(8.0);
    EXPECT_DOUBLE_EQ(big.kick_y(), 6.5);
    big.step(0.016, 1.0);
    EXPECT_LE(big.kick_y(), KICK_MAX_PX);
}

TEST(IslandMotion, BumpClampsStrengthAndVelocities) {
    IslandMotion strong;
    strong.bump(10.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(strong.squish_velocity(), -1.15 * 3.0);
    EXPECT_DOUBLE_EQ(strong.tilt_velocity(), 13.0 * 3.0);
    EXPECT_DOUBLE_EQ(strong.wobble_left(), BUMP_ANIM_MAX_S);

    IslandMotion weak;
    weak.bump(0.0, -1.0, 0.0);
    EXPECT_DOUBLE_EQ(weak.squish_velocity(), -1.15 * 0.2);
    EXPECT_DOUBLE_EQ(weak.kick_vx(), -110.0 * 0.2);
    EXPECT_DOUBLE_EQ(weak.tilt_velocity(), -13.0 * 0.2);

    IslandMotion repeated;
    for (int i = 0; i < 10; ++i) {
        repeated.bump(3.0, 1.0, 1.0);
    }
    EXPECT_DOUBLE_EQ(repeated.squish_velocity(), -SQUISH_V_MAX);
    EXPECT_DOUBLE_EQ(repeated.kick_vx(), KICK_V_MAX);
    EXPECT_DOUBLE_EQ(repeated.kick_vy(), KICK_V_MAX);
    EXPECT_DOUBLE_EQ(repeated.tilt_velocity(), TILT_V_MAX);

    // The wobble ends after 0.9 s with its channels settled.
    double now = 0;
    for (int i = 0; i < 57; ++i) {
        repeated.step(0.016, 1.0);
        now += 0.016;
    }
    EXPECT_EQ(repeated.wobble_left(), 0.0);
    EXPECT_EQ(repeated.kick_x(), 0.0);
    EXPECT_EQ(repeated.squish(), 1.0);
    EXPECT_EQ(repeated.tilt(), 0.0);
}

TEST(IslandMotion, HoverScaleCarriesTheRestTest) {
    IslandMotion motion;
    EXPECT_FALSE(motion.moving(0, 1.0));
    EXPECT_TRUE(motion.moving(0, HOVER_SCALE));
    double now = 0;
    run_to_rest(motion, now, HOVER_SCALE);
    EXPECT_DOUBLE_EQ(motion.scale(), HOVER_SCALE);
    motion.finish();
    EXPECT_DOUBLE_EQ(motion.scale(), 1.0);
}

TEST(AgentDot, StatesByPriority) {
    const struct {
        const char* state;
        bool busy, visible, done;
        DotState dot;
    } cases[] = {
        {"error", true, false, true, DotState::Error},
        {"waiting_question", true, true, false, DotState::Waiting},
        {"waiting_approval", false, false, false, DotState::Waiting},
        {"thinking", false, true, true, DotState::Working},
        {"idle", true, true, false, DotState::Working},
        {"idle", false, false, true, DotState::Hidden},
        {"offline", false, true, true, DotState::Hidden},
        {"success", false, true, true, DotState::Done},
        {"success", false, true, false, DotState::Idle},
        {"", false, true, false, DotState::Idle},
        {"bogus", false, true, false, DotState::Idle},
        {"bogus", false, false, false, DotState::Hidden},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(resolve_dot_state(c.state, c.busy, c.visible, c.done), c.dot);
    }
    EXPECT_EQ(dot_style(DotState::Error, "#40b8ff", "#999999").shape, DotShape::Glyph);
    EXPECT_EQ(dot_style(DotState::Waiting, "#40b8ff", "#999999").color, "#40b8ff");
    EXPECT_EQ(dot_style(DotState::Hidden, "#40b8ff", "#999999").shape, DotShape::Ring);
    EXPECT_EQ(dot_style(DotState::Done, "#40b8ff", "#999999").color, DOT_DONE_COLOR);
    EXPECT_EQ(card_status_text(DotState::Hidden, false), "桌宠已隐藏");
    EXPECT_EQ(card_status_text(DotState::Hidden, true), "KYV 离线");
}

TEST(AgentDot, DoneDotLastsFourSecondsUnlessSomethingHigherComes) {
    {
        SCOPED_TRACE("success then idle stays green until 4 s");
        AgentStatus agent;
        agent.set_state("success", true, true, 10.0);
        EXPECT_EQ(agent.dot(true, 10.0), DotState::Done);
        agent.set_state("idle", true, true, 12.0);
        EXPECT_EQ(agent.dot(true, 13.9), DotState::Done);
        EXPECT_EQ(agent.dot(true, 14.0), DotState::Idle);
    }
    {
        SCOPED_TRACE("success then working ends it for good");
        AgentStatus agent;
        agent.set_state("success", true, true, 10.0);
        agent.set_state("working", true, true, 11.0);
        EXPECT_EQ(agent.dot(true, 11.0), DotState::Working);
        agent.set_state("idle", true, true, 12.0);
        EXPECT_EQ(agent.dot(true, 12.0), DotState::Idle);
    }
    {
        SCOPED_TRACE("success then offline: the hollow ring at once");
        AgentStatus agent;
        agent.set_state("success", true, true, 10.0);
        agent.set_state("offline", true, true, 10.5);
        EXPECT_EQ(agent.dot(true, 10.5), DotState::Hidden);
        EXPECT_EQ(agent.done_until_s(), 0.0);
    }
    {
        SCOPED_TRACE("success with no pet visible leaves nothing for later");
        AgentStatus agent;
        agent.set_state("success", true, false, 10.0);
        EXPECT_EQ(agent.dot(false, 10.0), DotState::Hidden);
        EXPECT_EQ(agent.dot(true, 11.0), DotState::Idle);
    }
    {
        SCOPED_TRACE("a hidden window arms nothing; a new success restarts");
        AgentStatus agent;
        agent.set_state("success", false, true, 10.0);
        EXPECT_EQ(agent.dot(true, 10.0), DotState::Idle);
        agent.set_state("idle", true, true, 11.0);
        agent.set_state("success", true, true, 12.0);
        agent.set_state("idle", true, true, 15.0);
        agent.set_state("success", true, true, 15.5);
        EXPECT_EQ(agent.dot(true, 19.0), DotState::Done);
    }
}

TEST(AgentDot, WorkBouncesOnlyOnItsRisingEdge) {
    AgentStatus agent;
    EXPECT_TRUE(agent.set_state("working", true, true, 0).rose_to_work);
    EXPECT_FALSE(agent.set_state("working", true, true, 0).changed);
    EXPECT_FALSE(agent.set_state("thinking", true, true, 0).rose_to_work);
    agent.set_state("idle", true, true, 0);
    EXPECT_TRUE(agent.set_state(" thinking ", true, true, 0).rose_to_work);
    EXPECT_EQ(agent.state(), "thinking");

    AgentStatus coarse;
    EXPECT_TRUE(coarse.set_busy(true, true, 1.0));
    EXPECT_FALSE(coarse.set_busy(true, true, 1.0));
    EXPECT_EQ(coarse.dot(true, 1.0), DotState::Working);
    EXPECT_FALSE(coarse.set_busy(false, true, 2.0));
    EXPECT_EQ(coarse.dot(true, 2.0), DotState::Done);
}

TEST(AgentDot, SonarRingPhases) {
    const struct {
        double t, radius;
        int alpha;
    } cases[] = {{0.0, 5.0, 90}, {0.5, 9.0, 11}, {1.0, 13.0, 0}, {-1.0, 5.0, 90}, {2.0, 13.0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const SonarRing ring = sonar_ring_params(c.t);
        EXPECT_DOUBLE_EQ(ring.radius, c.radius);
        EXPECT_EQ(ring.alpha, c.alpha);
    }
}

}  // namespace
}  // namespace pet::island
