#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "pet/motion/behavior_tails.h"
#include "pet/motion/sing_anim.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/prewarm_worker.h"
#include "tests/sprite/behavior_fixture.h"

namespace pet::sprite {
namespace {

using testing::BehaviorCharacter;
using testing::FakeClip;
using testing::RecordingPrewarmQueue;
using testing::ScriptedBehaviorRandom;

const QRect WIDE(0, 0, 3000, 1000);

TEST(BehaviorTails, ActionEndsOneTickAfterItsLastFrameIsSeen) {
    BehaviorCharacter ch;
    ch.duration = 10.0;
    auto library = testing::make_behavior_library(ch);
    FakeClip* act = library->clip("act_a");
    act->set_frame_count(240);
    ScriptedBehaviorRandom rng;
    BehaviorController controller(WIDE, &rng);
    PetSprite sprite(library.get(), QPointF(1180, 300), motion::Facing::Left, 1.0);
    ASSERT_TRUE(controller.play_once(sprite, "act_a"));
    // 0.125 s steps sum to exactly 10 s after 80 ticks.
    for (int i = 0; i < 79; ++i) {
        act->set_current_frame(i * 3);
        controller.tick({&sprite}, 0.125);
    }
    act->set_current_frame(236);
    controller.tick({&sprite}, 0.125);  // time is up: the window opens
    EXPECT_EQ(controller.anim_of(sprite), "act_a");
    act->set_current_frame(239);
    controller.tick({&sprite}, 0.125);  // the last frame is seen
    EXPECT_EQ(controller.anim_of(sprite), "act_a");
    EXPECT_EQ(rng.uniform_draws, 0);
    controller.tick({&sprite}, 0.125);  // it has been painted: the roll
    EXPECT_EQ(rng.uniform_draws, 1);
    EXPECT_EQ(controller.state_of(sprite), motion::BehaviorState::Acts);
    EXPECT_EQ(controller.anim_of(sprite), "act_b");
}

TEST(BehaviorTails, ThreeLoopWalkRestartsTwiceAndStandsOnItsTargetAtItsEnd) {
    BehaviorCharacter ch;
    ch.turns.clear();
    auto library = testing::make_behavior_library(ch);
    library->set_stride("walk_a", 80.0);
    FakeClip* walk = library->clip("walk_a");
    walk->set_frame_count(10);
    ScriptedBehaviorRandom rng;
    rng.next_index = 1;  // rightwards; the distance drawn is the top, 240 px
    BehaviorController controller(WIDE, &rng);
    PetSprite sprite(library.get(), QPointF(1180, 300), motion::Facing::Right, 1.0);
    ASSERT_TRUE(controller.play_move_once(sprite, "walk_a"));
    ASSERT_EQ(controller.state_of(sprite), motion::BehaviorState::Move);
    EXPECT_EQ(walk->starts, 1);
    const double start_x = sprite.pos().x();

    const double dt = 0.125;
    for (int tick = 1; tick < 24; ++tick) {  // three loops of 1 s end at tick 24
        walk->set_current_frame((tick * 10 / 8) % 10);
        controller.tick({&sprite}, dt);
        sprite.advance(dt);
        if (tick % 8 == 0) {
            walk->finish();  // the end of loop 1 and of loop 2
        }
    }
    EXPECT_EQ(walk->starts, 3);  // the bind and two restarts
    walk->set_current_frame(9);
    controller.tick({&sprite}, dt);  // the first tick past the end
    const QPointF target = sprite.pos();
    EXPECT_DOUBLE_EQ(target.x(), start_x + 240.0);
    EXPECT_EQ(sprite.velocity(), QPointF(0, 0));
    EXPECT_EQ(controller.state_of(sprite), motion::BehaviorState::Move);  // waiting for its tail
    sprite.advance(dt);
    controller.tick({&sprite}, dt);
    EXPECT_EQ(sprite.pos(), target);
    walk->finish();  // the third end only records
    EXPECT_EQ(walk->starts, 3);
    controller.tick({&sprite}, dt);
    EXPECT_EQ(controller.state_of(sprite), motion::BehaviorState::Idle);
    EXPECT_EQ(sprite.pos(), target);
}

TEST(BehaviorTails, DragAnimationLoopsForTheWholeDrag) {
    BehaviorCharacter ch;
    ch.duration = 2.0;
    auto library = testing::make_behavior_library(ch);
    BehaviorController controller(WIDE);
    PetSprite sprite(library.get(), QPointF(1180, 300), motion::Facing::Left, 1.0);
    controller.tick({&sprite}, 0.1);
    sprite.set_interaction_state(motion::InteractionState::Drag);
    controller.on_drag_started(sprite);
    FakeClip* drag = library->clip("drag_a");
    ASSERT_EQ(controller.anim_of(sprite), "drag_a");
    for (int i = 0; i < 100; ++i) {  // ten seconds held
        controller.tick({&sprite}, 0.1);
        if (i % 20 == 19) {
            drag->finish();
        }
    }
    EXPECT_EQ(drag->starts, 6);  // the bind and five restarts
}

struct Flight {
    std::unique_ptr<testing::FakeClipLibrary> library = testing::make_behavior_library();
    RecordingPrewarmQueue queue;
    BehaviorController controller{WIDE};
    PetSprite sprite{library.get(), QPointF(1180, 300), motion::Facing::Left, 1.0};

    Flight() {
        controller.set_prewarm_queue(&queue);
        controller.tick({&sprite}, 0.1);
    }
    void tick_as(motion::InteractionState state) {
        sprite.set_interaction_state(state);
        controller.tick({&sprite}, 0.1);
    }
    bool idles_pinned() const {
        return library->clip("idle_a")->ffr_landing_pinned() &&
               library->clip("idle_b")->ffr_landing_pinned();
    }
};

TEST(LandingWarmUp, OnePerFlightPinnedUntilTheLanding) {
    Flight f;
    f.tick_as(motion::InteractionState::Thrown);
    EXPECT_EQ(f.controller.anim_of(f.sprite), "drag_a");
    ASSERT_EQ(f.queue.jobs.size(), 1u);
    EXPECT_TRUE(f.idles_pinned());
    EXPECT_FALSE(f.library->clip("act_a")->ffr_landing_pinned());
    // Knocked again in the air: still one flight.
    f.tick_as(motion::InteractionState::Thrown);
    f.sprite.set_velocity(QPointF(-400, -300));
    f.tick_as(motion::InteractionState::Thrown);
    EXPECT_EQ(f.queue.jobs.size(), 1u);
    f.queue.run_all();
    EXPECT_EQ(f.library->clip("idle_a")->first_frame_warms, 1);
    EXPECT_EQ(f.library->clip("idle_b")->first_frame_warms, 1);
    // The landing binds an idle and lets the pins go.
    f.tick_as(motion::InteractionState::Normal);
    EXPECT_EQ(f.controller.state_of(f.sprite), motion::BehaviorState::Idle);
    EXPECT_FALSE(f.library->clip("idle_a")->ffr_landing_pinned());
    EXPECT_FALSE(f.library->clip("idle_b")->ffr_landing_pinned());
}

TEST(LandingWarmUp, CaughtInTheAirAndThrownAgainIsANewFlight) {
    Flight f;
    f.tick_as(motion::InteractionState::Thrown);
    f.tick_as(motion::InteractionState::Drag);
    EXPECT_FALSE(f.idles_pinned());
    f.tick_as(motion::InteractionState::Thrown);
    EXPECT_EQ(f.queue.jobs.size(), 2u);
    EXPECT_TRUE(f.idles_pinned());
}

TEST(LandingWarmUp, NothingWhileWarmingIsSwitchedOff) {
    Flight f;
    f.library->set_warm_allowed(false);
    f.tick_as(motion::InteractionState::Thrown);
    EXPECT_TRUE(f.queue.jobs.empty());
    EXPECT_FALSE(f.library->clip("idle_a")->ffr_landing_pinned());
}

TEST(PrewarmWorker, RunsJobsInOrderOnOneNamedThread) {
    PrewarmWorker worker;
    std::vector<int> order;
    std::promise<std::string> name;
    for (int i = 0; i < 5; ++i) {
        worker.submit([&order, i] { order.push_back(i); });
    }
    worker.submit([] { throw std::runtime_error("a failing warm-up"); });
    worker.submit([&name] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name.set_value(buffer);
    });
    auto done = name.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(done.get(), PREWARM_THREAD_NAME);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(AnimationGap, IdleStepsUntilTheGapHasRunOut) {
    struct Case {
        const char* name;
        double gap;
        std::size_t next_index;  // which name the picks take
        double x;                // 500: left of the middle, looking left (outward)
        double zero_gap_at;      // when the gap is set to 0 (never when negative)
        double first_roll_at;    // the first roll after the action, which ends at 1 s
        BehaviorCharacter character;
    };
    BehaviorCharacter walks_only;
    walks_only.idles = {"walk_a"};  // an idle that is also a walk leaves the gap pool empty
    walks_only.turns.clear();
    const Case cases[] = {
        {"no gap", 0.0, 0, 1180, -1, 1.0, {}},
        {"idle steps for 5 s", 5.0, 0, 1180, -1, 6.0, {}},
        {"a turn step starts the gap afresh at its end", 5.0, 2, 500, -1, 7.0, {}},
        {"switched off during a step: that step plays out", 5.0, 0, 1180, 2.5, 3.0, {}},
        {"no gap pool", 5.0, 0, 1180, -1, 1.0, walks_only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto library = testing::make_behavior_library(c.character);
        ScriptedBehaviorRandom rng;
        rng.next_index = c.next_index;
        BehaviorController controller(WIDE, &rng);
        controller.set_predict_enabled(false);
        controller.set_animation_gap_seconds(c.gap);
        PetSprite sprite(library.get(), QPointF(c.x, 300), motion::Facing::Left, 1.0);
        ASSERT_TRUE(controller.play_once(sprite, "act_a"));
        double first_roll = -1.0;
        for (int tick = 1; tick <= 20 && first_roll < 0; ++tick) {
            const double t = tick * 0.5;
            if (c.zero_gap_at >= 0 && t == c.zero_gap_at) {
                controller.set_animation_gap_seconds(0.0);
            }
            controller.tick({&sprite}, 0.5);
            if (rng.uniform_draws > 0) {
                first_roll = t;
            }
        }
        EXPECT_DOUBLE_EQ(first_roll, c.first_roll_at);
    }
}

TEST(AnimationGap, SecondsAreCleaned) {
    EXPECT_EQ(motion::clean_gap_seconds(std::nan("")), 0.0);
    EXPECT_EQ(motion::clean_gap_seconds(-3.0), 0.0);
    EXPECT_EQ(motion::clean_gap_seconds(5000.0), 3600.0);
    EXPECT_EQ(motion::clean_gap_seconds(12.5), 12.5);
}

TEST(SingingChain, RepeatsWhileTheMusicPlays) {
    struct Case {
        const char* name;
        std::string anim;
        int provider;  // 0 none, 1 true, 2 false, 3 throws
        bool continues;
    };
    const Case cases[] = {
        {"singing with music", motion::SING_ANIM, 1, true},
        {"singing, music stopped", motion::SING_ANIM, 2, false},
        {"singing, the provider fails", motion::SING_ANIM, 3, false},
        {"singing without a provider", motion::SING_ANIM, 0, false},
        {"another action with music", "act_b", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BehaviorCharacter ch;
        ch.acts = {motion::SING_ANIM, "act_b", "act_c"};
        auto library = testing::make_behavior_library(ch);
        ScriptedBehaviorRandom rng;
        BehaviorController controller(WIDE, &rng);
        controller.set_animation_gap_seconds(c.continues ? 5.0 : 0.0);
        if (c.provider == 1) {
            controller.set_sing_continue_provider([] { return true; });
        } else if (c.provider == 2) {
            controller.set_sing_continue_provider([] { return false; });
        } else if (c.provider == 3) {
            controller.set_sing_continue_provider([]() -> bool { throw std::runtime_error("x"); });
        }
        PetSprite sprite(library.get(), QPointF(1180, 300), motion::Facing::Left, 1.0);
        ASSERT_TRUE(controller.play_once(sprite, c.anim));
        controller.tick({&sprite}, 1.0);
        EXPECT_EQ(controller.state_of(sprite), motion::BehaviorState::Acts);
        if (c.continues) {
            // Bound again, with neither a gap step nor a roll.
            EXPECT_EQ(controller.anim_of(sprite), c.anim);
            EXPECT_EQ(library->clip(c.anim)->starts, 2);
            EXPECT_EQ(rng.uniform_draws, 0);
        } else {
            EXPECT_NE(controller.anim_of(sprite), c.anim);
            EXPECT_EQ(rng.uniform_draws, 1);
        }
    }
}

}  // namespace
}  // namespace pet::sprite
