#include "pet/overlay/sprite_chains.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pet/motion/sing_anim.h"
#include "pet/sprite/golden_spin.h"
#include "tests/sprite/behavior_fixture.h"
#include "tests/support/fake_clock.h"

namespace pet::overlay {
namespace {

using motion::BehaviorState;
using motion::SING_ANIM;
using sprite::BehaviorController;
using sprite::PetSprite;

class FakeDetector final : public music::MusicDetector {
  public:
    void set_browser_media_enabled(bool on) override { browser = on; }
    bool is_music_playing() override { return playing; }
    bool playing = false;
    bool browser = false;
};

// One pet whose every roll is an idle (no turns), so a one-shot that ends
// falls back to idle, where the chains act.
struct ChainRig {
    static testing::BehaviorCharacter character() {
        testing::BehaviorCharacter ch;
        ch.turns = {};
        ch.clicks = {"click_a"};
        ch.acts = {SING_ANIM, "act_a", "act_b"};
        return ch;
    }

    ChainRig()
        : library(testing::make_behavior_library(character())),
          sprite(library.get(), QPointF(1180, 300), motion::Facing::Left, 1.0) {
        rng.fallback_uniform = 0.0;
        controller.set_predict_enabled(false);
        MusicSinging::Hooks hooks;
        hooks.feature_active = [this] { return feature; };
        hooks.config = [this](std::string_view key, const json::Json& fallback) {
            const auto found = config.find(std::string(key));
            return found == config.end() ? fallback : found->second;
        };
        hooks.detector = detector;
        hooks.visible = [this] { return visible; };
        hooks.dragging = [] { return false; };
        hooks.target = [this] { return &sprite; };
        hooks.main_sprite = [this] { return &sprite; };
        hooks.behavior = [this](PetSprite&) { return &controller; };
        hooks.clock = clock.fn();
        music = std::make_unique<MusicSinging>(std::move(hooks));
        links = std::make_unique<LinkAnimations>(
            LinkAnimations::Hooks{.target = [this] { return &sprite; },
                                  .behavior = [this](PetSprite&) { return &controller; },
                                  .spin = &spin});
        tick(0.1);
    }

    // The driver's order: the behaviour first, then the chains.
    void tick(double dt) {
        clock.advance(dt);
        controller.tick({&sprite}, dt);
        music->tick({&sprite}, dt);
        links->tick({&sprite}, dt);
    }
    void run(double seconds) {
        for (double t = 0.0; t < seconds; t += 0.05) {
            tick(0.05);
        }
    }
    std::optional<std::string> anim() const { return controller.anim_of(sprite); }

    std::unique_ptr<testing::FakeClipLibrary> library;
    testing::ScriptedBehaviorRandom rng;
    BehaviorController controller{QRect(0, 0, 3000, 1000), &rng};
    PetSprite sprite;
    testing::FakeClock clock;
    std::shared_ptr<FakeDetector> detector = std::make_shared<FakeDetector>();
    std::map<std::string, json::Json> config = {{"music_sing_enabled", true},
                                                {"music_sing_grace_seconds", 0.2}};
    bool feature = true;
    bool visible = true;
    sprite::GoldenSpinSpriteHost spin{clock.fn()};
    std::unique_ptr<MusicSinging> music;
    std::unique_ptr<LinkAnimations> links;
};

TEST(MusicSinging, SingsOnceThePetIsFreeAndStopsOnlyAfterTheGrace) {
    ChainRig rig;
    rig.music->sync();
    EXPECT_TRUE(rig.music->polling());
    rig.detector->playing = true;

    // A click plays: nothing is interrupted.
    ASSERT_TRUE(rig.controller.on_sprite_clicked(rig.sprite));
    rig.music->check();
    EXPECT_FALSE(rig.music->singing());
    rig.run(1.2);
    rig.music->check();
    EXPECT_TRUE(rig.music->singing());
    EXPECT_EQ(rig.anim(), SING_ANIM);

    // A grace of 0.2 s counts as 1 s: a quiet passage does not end it.
    rig.detector->playing = false;
    rig.music->check();
    rig.clock.advance(0.6);
    rig.music->check();
    EXPECT_TRUE(rig.music->singing());
    rig.clock.advance(0.4);
    rig.music->check();
    EXPECT_FALSE(rig.music->singing());

    // A track without lyrics is not sung.
    rig.detector->playing = true;
    rig.run(1.2);
    rig.music->set_instrumental_playing(true);
    rig.music->check();
    EXPECT_FALSE(rig.music->singing());
    rig.music->set_instrumental_playing(false);

    // Hidden pets do not start polling; switched off, polling and singing
    // stop.
    rig.music->stop_polling();
    rig.visible = false;
    rig.music->sync();
    EXPECT_FALSE(rig.music->polling());
    rig.visible = true;
    rig.music->check();
    EXPECT_TRUE(rig.music->singing());
    rig.config["music_sing_enabled"] = false;
    rig.music->sync();
    EXPECT_FALSE(rig.music->polling());
    EXPECT_FALSE(rig.music->singing());
    // Without the module nothing polls, whatever the switch says.
    rig.config["music_sing_enabled"] = true;
    rig.feature = false;
    rig.music->sync();
    EXPECT_FALSE(rig.music->polling());
}

TEST(MusicSinging, TheChainSingsAgainUntilAClickTakesOver) {
    ChainRig rig;
    rig.music->sync();
    rig.detector->playing = true;
    rig.music->check();
    ASSERT_EQ(rig.anim(), SING_ANIM);

    // The sing animation ends into an idle; the chain plays it again.
    rig.run(1.5);
    EXPECT_EQ(rig.anim(), SING_ANIM);
    EXPECT_EQ(rig.controller.state_of(rig.sprite), BehaviorState::Acts);

    // A click replaces it, and the pet does not sing again while the same
    // music goes on.
    ASSERT_TRUE(rig.controller.on_sprite_clicked(rig.sprite));
    rig.tick(0.05);
    rig.run(1.5);
    rig.music->check();
    EXPECT_EQ(rig.controller.state_of(rig.sprite), BehaviorState::Idle);

    // Silent for the grace time, then music again: it sings.
    rig.detector->playing = false;
    rig.music->check();
    rig.clock.advance(1.0);
    rig.music->check();
    ASSERT_FALSE(rig.music->singing());
    rig.detector->playing = true;
    rig.music->check();
    EXPECT_EQ(rig.anim(), SING_ANIM);
}

TEST(LinkAnimations, TheNewestRequestWaitsForTheClickThenTheAgentKeepsSupplying) {
    ChainRig rig;
    ASSERT_TRUE(rig.controller.on_sprite_clicked(rig.sprite));
    rig.links->request("act_a");
    rig.links->request("act_b");
    EXPECT_EQ(rig.anim(), "click_a");
    EXPECT_EQ(rig.links->pending(), "act_b");

    int asked = 0;
    rig.links->set_next_provider([&]() -> std::optional<std::string> {
        ++asked;
        return "act_a";
    });
    rig.run(1.2);
    EXPECT_EQ(rig.anim(), "act_b");
    EXPECT_FALSE(rig.links->pending());
    EXPECT_EQ(asked, 0);
    rig.run(1.0);
    EXPECT_EQ(rig.anim(), "act_a");
    EXPECT_EQ(asked, 1);

    // A provider that fails leaves the pet to its own chain.
    rig.links->set_next_provider(
        []() -> std::optional<std::string> { throw std::runtime_error("x"); });
    rig.run(1.2);
    EXPECT_EQ(rig.controller.state_of(rig.sprite), BehaviorState::Idle);

    // An idle pet plays a request at once.
    rig.links->request("act_b");
    EXPECT_EQ(rig.anim(), "act_b");
}

TEST(LinkAnimations, AnArmedSpinTurnsWhenTheClickAnimationEnds) {
    ChainRig rig;
    rig.spin.set_target(&rig.sprite);
    rig.spin.controller().arm_after_click();
    ASSERT_TRUE(rig.controller.on_sprite_clicked(rig.sprite));
    rig.run(0.5);
    EXPECT_FALSE(rig.spin.controller().active());
    rig.run(0.7);
    EXPECT_TRUE(rig.spin.controller().active());
    EXPECT_FALSE(rig.spin.controller().pending_after_click());
}

}  // namespace
}  // namespace pet::overlay
