#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pet/overlay/host_extras.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/sprite/sprite_scene.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_data_dir.h"

namespace pet::overlay {
namespace {

using sprite::PetSprite;
using sprite::ProbeMode;

const QRect AREA(0, 0, 1920, 1080);
// Body top-left of a pet resting on the floor at the left edge, and of one
// in the middle.
const QPointF AT_LEFT(0, 960);
const QPointF IN_MIDDLE(900, 960);

// Records, when the host runs it, what the extras before it have done.
struct PeekWatcher : HostExtraController {
    HostExtras* extras = nullptr;
    std::vector<std::optional<ProbeMode>> seen;
    PetSprite* sprite = nullptr;
    void tick(const std::vector<PetSprite*>&, double) override {
        seen.push_back(extras->peek().mode_of(*sprite));
    }
};

struct HostExtrasFixture : ::testing::Test {
    testing::FakeClock clock;
    TickDriver driver{nullptr, testing::quiet_driver_options(clock)};
    ShellOverlayWindow window{&driver};
    ScreenHost host{nullptr, window, AREA};
    bool enabled = true;
    HostExtras extras{host,
                      {.enabled = [this] { return enabled; },
                       .probe_bounds = [] { return AREA; },
                       .clock = clock.fn()}};
    testing::SpriteScene scene;

    PetSprite& add(const QPointF& body_top_left) {
        PetSprite& sprite = scene.add(body_top_left);
        sprite.set_bounds(QRectF(AREA));
        window.add_sprite(&sprite);
        return sprite;
    }
    // The worlds time everything by the clock; a zero dt keeps the
    // behaviour from walking the pet away from its edge.
    void tick(double seconds) {
        clock.advance(seconds);
        host.tick(0.0);
    }
    void peek(PetSprite& sprite) {
        tick(0.0);
        tick(0.4);
        tick(0.4);
        ASSERT_EQ(extras.peek().mode_of(sprite), ProbeMode::Peeking);
    }
    sprite::CollisionEvent hit(const PetSprite& a, const PetSprite& b) const {
        sprite::CollisionEvent event;
        event.a = sprite::sprite_member_id(a);
        event.b = sprite::sprite_member_id(b);
        event.j = 500.0;
        return event;
    }
};

TEST_F(HostExtrasFixture, APetRestingAtTheEdgePeeksThroughTheHostsTick) {
    PetSprite& pet = add(AT_LEFT);
    PeekWatcher watcher;
    watcher.extras = &extras;
    watcher.sprite = &pet;
    host.add_host_extra(&watcher);
    EXPECT_NE(window.edge_peek(), nullptr);

    peek(pet);
    EXPECT_TRUE(pet.probe_active());
    EXPECT_TRUE(extras.busy());
    // The peek ran before a later extra within the same tick.
    EXPECT_EQ(watcher.seen.back(), ProbeMode::Peeking);

    // The window's click reaches the peek world, which takes it.
    EXPECT_TRUE(window.edge_peek()->on_sprite_clicked(pet));

    // Switched off, the next tick brings the pet back upright.
    enabled = false;
    tick(0.016);
    EXPECT_FALSE(pet.probe_active());
    EXPECT_FALSE(extras.busy());
}

TEST_F(HostExtrasFixture, ACollisionThatEndsAPeekArmsTheThrowEgg) {
    PetSprite& peeking = add(AT_LEFT);
    PetSprite& walker = add(IN_MIDDLE);
    peek(peeking);
    ASSERT_NE(extras.peek().mode_of(walker), ProbeMode::Peeking);

    extras.on_collision(hit(peeking, walker));
    EXPECT_TRUE(extras.egg().has_egg(peeking));
    // A pet that was not peeking is only hit, never egged.
    EXPECT_FALSE(extras.egg().has_egg(walker));
    EXPECT_FALSE(extras.peek().is_probing(peeking));

    // A member of no sprite of this host changes nothing.
    sprite::CollisionEvent stray = hit(walker, walker);
    stray.a = "island";
    stray.b = "elsewhere";
    extras.on_collision(stray);
    EXPECT_FALSE(extras.egg().has_egg(walker));
}

TEST_F(HostExtrasFixture, ASpriteLeavingTheWindowIsForgottenByBothWorlds) {
    PetSprite& pet = add(AT_LEFT);
    PetSprite& other = add(IN_MIDDLE);
    peek(pet);
    extras.on_collision(hit(pet, other));
    ASSERT_TRUE(extras.egg().has_egg(pet));

    window.remove_sprite(&pet, false);
    EXPECT_FALSE(extras.peek().mode_of(pet).has_value());
    EXPECT_FALSE(extras.egg().has_egg(pet));
    EXPECT_FALSE(extras.busy());
}

TEST(HostExtrasLifetime, TheWindowLosesItsEdgePeekWithTheExtras) {
    testing::FakeClock clock;
    TickDriver driver{nullptr, testing::quiet_driver_options(clock)};
    ShellOverlayWindow window{&driver};
    {
        ScreenHost host{nullptr, window, AREA};
        HostExtras extras{host, {.enabled = [] { return true; }, .probe_bounds = {}, .clock = {}}};
        EXPECT_NE(window.edge_peek(), nullptr);
    }
    EXPECT_EQ(window.edge_peek(), nullptr);
}

struct ShellExtras : testing::DataDirTest {
    std::map<std::string, bool> flags = {{"edge_probe_enabled", true},
                                         {"golden_spin_on_click", true}};
    double now = 100.0;

    OverlayShellOptions options() {
        OverlayShellOptions out;
        out.config_dir = data_.config_home();
        out.load_library = [](const std::string& id) {
            auto library = std::make_unique<testing::FakeClipLibrary>(id);
            library->add("idle", {QImage(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32)});
            return library;
        };
        out.config = [this](std::string_view key, const json::Json& fallback) {
            const auto found = flags.find(std::string(key));
            return found == flags.end() ? fallback : json::Json(found->second);
        };
        out.monotonic = [this] { return now; };
        return out;
    }
};

TEST_F(ShellExtras, EveryHostGetsItsWorldsWhichFollowTheLockAndLeaveRoomForTheSpin) {
    OverlayShell shell(options());
    ScreenHost* host = shell.topology().main_host();
    ASSERT_TRUE(host);
    HostExtras* extras = shell.topology().extras_of(host);
    ASSERT_TRUE(extras);
    EXPECT_NE(host->overlay().edge_peek(), nullptr);

    shell.on_suspend_changed(true, QStringLiteral("session_lock"));
    EXPECT_TRUE(extras->peek().paused());
    shell.on_suspend_changed(false, QStringLiteral("session_unlock"));
    EXPECT_FALSE(extras->peek().paused());

    // A pet without click animations spins at once on a direct click; the
    // click is used up.
    PetSprite* pet = shell.roster().main_sprite();
    ASSERT_TRUE(pet);
    EXPECT_TRUE(shell.roster().pet_of(pet)->route_click_golden_spin());
    EXPECT_EQ(shell.golden_spin().target(), pet);
    EXPECT_TRUE(shell.golden_spin().controller().active());

    // Leaving the window settles the spin.
    host->overlay().remove_sprite(pet, false);
    EXPECT_EQ(shell.golden_spin().target(), nullptr);
    EXPECT_FALSE(shell.golden_spin().controller().active());
    host->overlay().add_sprite(pet);

    flags["golden_spin_on_click"] = false;
    EXPECT_FALSE(shell.roster().pet_of(pet)->route_click_golden_spin());
}

TEST_F(ShellExtras, APetWithClickAnimationsTurnsOnlyAfterItsClick) {
    OverlayShellOptions with_clicks = options();
    with_clicks.load_library = [](const std::string& id) {
        auto library = std::make_unique<testing::FakeClipLibrary>(id);
        const QImage frame(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32);
        library->add("idle", {frame});
        library->add("click_a", {frame});
        library->set_folder("click_a", "click");
        return library;
    };
    OverlayShell shell(std::move(with_clicks));
    PetSprite* pet = shell.roster().main_sprite();
    ASSERT_TRUE(pet);
    // The click goes on as an ordinary one, with the turn armed behind it.
    EXPECT_FALSE(shell.roster().pet_of(pet)->route_click_golden_spin());
    EXPECT_EQ(shell.golden_spin().target(), pet);
    EXPECT_TRUE(shell.golden_spin().controller().pending_after_click());
    EXPECT_FALSE(shell.golden_spin().controller().active());
    // Direct: it turns at once and the click is used up.
    flags["golden_spin_direct"] = true;
    EXPECT_TRUE(shell.roster().pet_of(pet)->route_click_golden_spin());
    EXPECT_FALSE(shell.golden_spin().controller().pending_after_click());
    EXPECT_TRUE(shell.golden_spin().controller().active());
}

// Counts the warm-ups the shell asks for.
class WarmingEffects final : public SoundEffects {
  public:
    QStringList click_sound_candidates(const json::Json&, const QString&) override { return {}; }
    bool play_sound(const QString&, double) override { return false; }
    void warm_click_sound_effects(const json::Json&, const QString&, int limit) override {
        warmed.push_back(limit);
    }
    std::vector<int> warmed;
};

TEST_F(ShellExtras, SoundsAreWarmedOncePerShellUnlessBothSwitchesAreOff) {
    struct Case {
        const char* name;
        bool click;
        bool collision;
        std::vector<int> warmed;
    };
    const Case cases[] = {{"both on", true, true, {CLICK_SOUND_WARM_LIMIT}},
                          {"collisions only", false, true, {CLICK_SOUND_WARM_LIMIT}},
                          {"both off", false, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flags["click_sound_enabled"] = c.click;
        flags["collision_sound_enabled"] = c.collision;
        WarmingEffects effects;
        OverlayShellOptions with_sound = options();
        with_sound.sound_effects = &effects;
        OverlayShell shell(std::move(with_sound));
        shell.start();
        shell.reactions().warm_sounds_once();
        EXPECT_EQ(effects.warmed, c.warmed);
        shell.stop();
    }
}

}  // namespace
}  // namespace pet::overlay
