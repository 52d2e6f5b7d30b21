#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pet/sprite/behavior_controller.h"
#include "tests/sprite/behavior_fixture.h"

namespace pet::sprite {
namespace {

using testing::BehaviorCharacter;
using testing::ScriptedBehaviorRandom;

const QRect WIDE(0, 0, 3000, 1000);

struct Pet {
    explicit Pet(BehaviorCharacter ch = {}, QPointF pos = QPointF(1180, 300),
                 motion::Facing facing = motion::Facing::Left)
        : library(testing::make_behavior_library(ch)), sprite(library.get(), pos, facing, 1.0) {
        controller.set_predict_enabled(false);
    }
    void tick(double dt) { controller.tick({&sprite}, dt); }

    std::unique_ptr<testing::FakeClipLibrary> library;
    ScriptedBehaviorRandom rng;
    BehaviorController controller{WIDE, &rng};
    PetSprite sprite;
};

TEST(BehaviorController, FirstTickBindsAnIdle) {
    Pet pet;
    EXPECT_EQ(pet.controller.state_of(pet.sprite), std::nullopt);
    pet.tick(0.1);
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Idle);
    EXPECT_EQ(pet.controller.anim_of(pet.sprite), "idle_a");
    EXPECT_EQ(pet.sprite.clip_name(), "idle_a");
    EXPECT_EQ(pet.sprite.clip_finished_owner(), &pet.controller);
}

// On a first start the clips' lengths are still being read: a state keeps
// its animation until the length is known, the clip ends or a bound passes,
// instead of rolling a new animation (and starting a decoder) every tick.
TEST(BehaviorController, AStateWithAnUnknownLengthKeepsItsAnimation) {
    BehaviorCharacter unknown;
    unknown.duration = 0.0;
    const auto all_names = [&] {
        std::vector<std::string> names;
        for (const auto* pool : {&unknown.idles, &unknown.turns, &unknown.moves, &unknown.clicks,
                                 &unknown.acts, &unknown.drags}) {
            names.insert(names.end(), pool->begin(), pool->end());
        }
        return names;
    };
    struct Case {
        const char* name;
        std::function<void(Pet&)> ends_it;
    };
    const Case cases[] = {
        {"the length becomes known",
         [&](Pet& pet) {
             for (const std::string& name : all_names()) {
                 pet.library->set_duration(name, 1.0);
             }
         }},
        {"the clip ends", [](Pet& pet) { pet.controller.on_clip_finished(pet.sprite); }},
        {"the wait is over", [](Pet& pet) { pet.tick(motion::UNKNOWN_LENGTH_WAIT_S); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pet pet(unknown);
        pet.tick(0.1);
        ASSERT_EQ(pet.controller.anim_of(pet.sprite), "idle_a");
        for (int i = 0; i < 30; ++i) {
            pet.tick(0.1);
        }
        EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Idle);
        EXPECT_EQ(pet.controller.anim_of(pet.sprite), "idle_a");
        c.ends_it(pet);
        for (int i = 0; i < 3; ++i) {
            pet.tick(0.1);
        }
        EXPECT_NE(pet.controller.anim_of(pet.sprite), std::optional<std::string>("idle_a"));
    }
}

TEST(BehaviorController, ClickDuringAWalkStopsThePet) {
    Pet pet({}, QPointF(1180, 300), motion::Facing::Right);
    pet.rng.next_index = 1;  // rightwards, as the pet looks
    ASSERT_TRUE(pet.controller.play_move_once(pet.sprite, "walk_a"));
    ASSERT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Move);
    EXPECT_NE(pet.sprite.velocity(), QPointF(0, 0));
    pet.tick(0.1);
    pet.rng.next_index = 0;
    ASSERT_TRUE(pet.controller.on_sprite_clicked(pet.sprite));
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Click);
    EXPECT_EQ(pet.sprite.velocity(), QPointF(0, 0));
    EXPECT_EQ(pet.controller.anim_of(pet.sprite), "click_a");
    // A second click plays the other click animation.
    ASSERT_TRUE(pet.controller.on_sprite_clicked(pet.sprite));
    EXPECT_EQ(pet.controller.anim_of(pet.sprite), "click_b");
    pet.tick(1.0);
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Idle);
}

TEST(BehaviorController, ClickRefusedWhileHeldOrWithoutClickAnimations) {
    Pet held;
    held.sprite.set_interaction_state(motion::InteractionState::Drag);
    EXPECT_FALSE(held.controller.on_sprite_clicked(held.sprite));
    BehaviorCharacter no_clicks;
    no_clicks.clicks.clear();
    Pet plain(no_clicks);
    EXPECT_FALSE(plain.controller.on_sprite_clicked(plain.sprite));
}

TEST(BehaviorController, PlayOnceOfAnUnlistedNameChangesNothing) {
    Pet pet;
    pet.tick(0.1);
    EXPECT_FALSE(pet.controller.play_once(pet.sprite, "no such"));
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Idle);
    EXPECT_EQ(pet.sprite.clip_name(), "idle_a");
    EXPECT_TRUE(pet.controller.play_once(pet.sprite, "act_b"));
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Acts);
    EXPECT_EQ(pet.sprite.clip_name(), "act_b");
}

TEST(BehaviorController, WalkAgainstTheFacingStartsWithATurn) {
    Pet pet({}, QPointF(1180, 300), motion::Facing::Left);
    pet.rng.next_index = 1;  // rightwards
    ASSERT_TRUE(pet.controller.play_move_once(pet.sprite, "walk_a"));
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Turn);
    EXPECT_EQ(pet.sprite.velocity(), QPointF(0, 0));
    pet.tick(1.0);  // the turn ends: the walk starts where the pet stands
    EXPECT_EQ(pet.sprite.facing(), motion::Facing::Right);
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Move);
    EXPECT_GT(pet.sprite.velocity().x(), 0.0);
}

TEST(BehaviorController, CurvedWalkHoldsStillThenLandsOnItsTarget) {
    Pet pet({}, QPointF(1180, 300), motion::Facing::Right);
    pet.rng.next_index = 1;  // rightwards; 240 px drawn: two loops of 120
    pet.library->clip("walk_a")->set_frame_count(4);
    pet.library->set_curve("walk_a", {0.0, 0.0, 0.5, 1.0});
    ASSERT_TRUE(pet.controller.play_move_once(pet.sprite, "walk_a"));
    const QPointF start = pet.sprite.pos();
    EXPECT_EQ(pet.sprite.velocity(), QPointF(0, 0));
    const double dt = 0.125;  // two ticks a source frame of a 1 s, 4-frame loop
    std::vector<double> xs;
    for (int tick = 1; tick <= 16; ++tick) {
        pet.tick(dt);
        pet.sprite.advance(dt);
        xs.push_back(pet.sprite.pos().x() - start.x());
    }
    // Still through the first source frames, then the loop's share.
    EXPECT_DOUBLE_EQ(xs[1], 0.0);
    EXPECT_NEAR(xs[3], 60.0, 1e-6);  // source frame 2: half of the first loop
    EXPECT_NEAR(xs[5], 120.0, 1e-6);
    EXPECT_NEAR(xs[7], 120.0, 1e-6);  // the second loop starts still
    EXPECT_NEAR(xs[15], 240.0, 1e-6);
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
}

TEST(BehaviorController, NoWalkWithoutRoomFallsBackToAnAction) {
    // Body reach 340..(width − 341): 30 px left of the pet, 50 px right.
    Pet pet;
    pet.controller.set_bounds(QRect(0, 0, 761, 1000));
    pet.sprite.set_pos(QPointF(50, 300));
    EXPECT_FALSE(pet.controller.play_move_once(pet.sprite, "walk_a"));
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Acts);
}

TEST(BehaviorController, DropBindsAnIdleAtOnceAndALandingAtTheFirstNormalTick) {
    Pet pet;
    pet.tick(0.1);
    pet.sprite.set_interaction_state(motion::InteractionState::Drag);
    pet.controller.on_drag_started(pet.sprite);
    EXPECT_EQ(pet.controller.anim_of(pet.sprite), "drag_a");
    pet.sprite.set_interaction_state(motion::InteractionState::Normal);
    pet.controller.on_drag_released(pet.sprite);
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Idle);

    pet.sprite.set_interaction_state(motion::InteractionState::Thrown);
    pet.tick(0.1);
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Thrown);
    pet.controller.on_drag_released(pet.sprite);  // a throw ends through the tick
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Thrown);
    pet.tick(0.1);
    EXPECT_EQ(pet.controller.anim_of(pet.sprite), "drag_a");
    pet.sprite.set_interaction_state(motion::InteractionState::Normal);
    pet.tick(0.1);
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Idle);
    EXPECT_EQ(pet.sprite.clip_name()->rfind("idle_", 0), 0u);
}

TEST(BehaviorController, PeekingStopsAWalkAtTheNextTick) {
    Pet pet({}, QPointF(1180, 300), motion::Facing::Right);
    pet.rng.next_index = 1;
    ASSERT_TRUE(pet.controller.play_move_once(pet.sprite, "walk_a"));
    pet.sprite.set_probe_pose(10.0, 0.6);
    pet.tick(0.1);
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Idle);
    EXPECT_EQ(pet.sprite.velocity(), QPointF(0, 0));
    EXPECT_FALSE(pet.controller.play_move_once(pet.sprite, "walk_a"));
}

TEST(BehaviorController, FlightEdgesAndForgettingAFlyingPet) {
    Pet pet;
    std::vector<std::pair<PetSprite*, bool>> edges;
    pet.controller.set_on_flight_changed(
        [&](PetSprite& sprite, bool flying) { edges.emplace_back(&sprite, flying); });
    pet.tick(0.1);
    pet.sprite.set_interaction_state(motion::InteractionState::Thrown);
    pet.tick(0.1);
    pet.tick(0.1);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_TRUE(edges[0].second);
    pet.controller.forget(pet.sprite);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[1], std::make_pair(&pet.sprite, false));
    EXPECT_EQ(pet.controller.state_of(pet.sprite), std::nullopt);
    EXPECT_EQ(pet.sprite.clip_finished_owner(), nullptr);
    // Another controller can take it over.
    BehaviorController other(WIDE);
    other.tick({&pet.sprite}, 0.1);
    EXPECT_EQ(pet.sprite.clip_finished_owner(), &other);
}

TEST(BehaviorController, AFailingFlightHookIsSwallowed) {
    Pet pet;
    pet.controller.set_on_flight_changed(
        [](PetSprite&, bool) { throw std::runtime_error("bookkeeping"); });
    pet.sprite.set_interaction_state(motion::InteractionState::Thrown);
    EXPECT_NO_THROW(pet.tick(0.1));
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Thrown);
}

TEST(BehaviorController, PoolsFollowThePlayableStamp) {
    Pet pet;
    EXPECT_EQ(pet.controller.categories(*pet.library).acts,
              (std::vector<std::string>{"act_a", "act_b"}));
    pet.library->add("act_c", {testing::fake_body_image()});
    pet.library->set_folder("act_c", "random");
    EXPECT_EQ(pet.controller.categories(*pet.library).acts.size(), 2u);  // cached
    pet.library->bump_playable_stamp();
    EXPECT_EQ(pet.controller.categories(*pet.library).acts.size(), 3u);
}

TEST(BehaviorController, DestroyedSpriteLeavesNoRecord) {
    Pet pet;
    auto other = std::make_unique<PetSprite>(pet.library.get(), QPointF(500, 300));
    pet.controller.tick({other.get()}, 0.1);
    const PetSprite* key = other.get();
    other.reset();
    // A new sprite at the same address starts fresh.
    PetSprite again(pet.library.get(), QPointF(500, 300));
    if (&again == key) {
        EXPECT_EQ(pet.controller.state_of(again), std::nullopt);
    }
    pet.controller.tick({&again}, 0.1);
    EXPECT_EQ(pet.controller.state_of(again), motion::BehaviorState::Idle);
}

TEST(BehaviorController, PlannedDurationFollowsTheSpritesSpeed) {
    Pet pet;
    pet.sprite.set_playback_speed(2.0);
    ASSERT_TRUE(pet.controller.play_once(pet.sprite, "act_a"));  // 1 s at speed 1
    pet.tick(0.5);
    EXPECT_EQ(pet.controller.anim_of(pet.sprite), "act_b");
}

// Records what the behaviour asks of a pet's predictor and predicts what
// it is told.
struct PredictorLog {
    std::vector<std::string> begun;
    std::vector<std::pair<std::string, int>> frames;
    std::optional<std::string> answer;
    std::vector<std::string> consumed_for;
    PredictionHooks hooks;
};

class LoggingPredictor final : public Predictor {
  public:
    explicit LoggingPredictor(PredictorLog& log) : log_(log) {}
    void begin_anim(const std::string& name) override { log_.begun.push_back(name); }
    bool on_frame(const std::string& name, int n, int frames, double fps, int divisor,
                  double /*lead*/, const std::optional<std::string>& exclude) override {
        EXPECT_EQ(frames, 1000);
        EXPECT_EQ(fps, 1000.0);
        EXPECT_EQ(divisor, 1);
        EXPECT_EQ(exclude, name);
        log_.frames.emplace_back(name, n);
        return false;
    }
    std::optional<std::string> consume(const std::string& context,
                                       const std::optional<std::string>&, bool,
                                       const std::vector<std::string>&) override {
        log_.consumed_for.push_back(context);
        return std::exchange(log_.answer, std::nullopt);
    }

  private:
    PredictorLog& log_;
};

TEST(BehaviorPrediction, OfferedWithinTheLeadAndConsumedByTheRoll) {
    Pet pet;
    PredictorLog log;
    pet.controller.set_predict_enabled(true);
    pet.controller.set_predictor_factory([&](PredictionHooks hooks) {
        log.hooks = std::move(hooks);
        return std::make_unique<LoggingPredictor>(log);
    });
    pet.tick(0.25);  // binds idle_a (1 s)
    EXPECT_EQ(log.begun, (std::vector<std::string>{"idle_a"}));
    ASSERT_TRUE(log.hooks.pools);
    EXPECT_EQ(log.hooks.pools().turns, (std::vector<std::string>{"turn_a"}));
    EXPECT_TRUE(log.hooks.should_predict("idle_b"));
    pet.tick(0.25);  // 0.75 s left: beyond the lead
    pet.tick(0.25);  // 0.5 s left
    EXPECT_TRUE(log.frames.empty());
    pet.tick(0.25);  // 0.25 s left: frame 999 − 250
    ASSERT_EQ(log.frames.size(), 1u);
    EXPECT_EQ(log.frames[0], std::make_pair(std::string("idle_a"), 749));
    log.answer = "turn_a";
    pet.tick(0.25);  // the end: the prediction is played, its pool decides
    EXPECT_EQ(log.consumed_for, (std::vector<std::string>{"idle_a"}));
    EXPECT_EQ(pet.controller.state_of(pet.sprite), motion::BehaviorState::Turn);
    EXPECT_EQ(pet.rng.uniform_draws, 0);
    // A menu action does not start a generation; a click does.
    pet.controller.play_once(pet.sprite, "act_a");
    pet.controller.on_sprite_clicked(pet.sprite);
    EXPECT_EQ(log.begun, (std::vector<std::string>{"idle_a", "turn_a", "click_a"}));
}

}  // namespace
}  // namespace pet::sprite
