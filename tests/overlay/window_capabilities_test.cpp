// The settings pass of the overlay: the value rules, and a configuration
// change reaching every window and each pet from its own profile.
#include <gtest/gtest.h>

#include <QApplication>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/media/catalogue.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/window_capabilities.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/sprite_collision_world.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/temp_data_dir.h"

namespace pet::overlay {
namespace {

using json::Json;

SettingReader reader_of(const Json& settings) {
    return [settings](std::string_view key, const Json& fallback) {
        const auto found = settings.find(std::string(key));
        return found == settings.end() ? fallback : *found;
    };
}

TEST(WindowCapabilityRules, ClampAndFallBackForEachKey) {
    const std::vector<std::pair<Json, int>> opacities = {{"x", 100}, {5, 10},        {55.7, 55},
                                                         {200, 100}, {nullptr, 100}, {"80", 80}};
    for (const auto& [stored, percent] : opacities) {
        EXPECT_EQ(read_window_caps(reader_of({{"pet_opacity", stored}})).opacity_percent, percent)
            << stored.dump();
    }
    const WindowCaps defaults = read_window_caps(reader_of(Json::object()));
    EXPECT_TRUE(defaults.on_top);
    EXPECT_FALSE(defaults.user_mouse_through);
    EXPECT_TRUE(defaults.cursor_hidden_passthrough);
    EXPECT_EQ(defaults.opacity_percent, 100);

    const std::vector<std::pair<Json, double>> scales = {{0, 0.72}, {"", 0.72},  {nullptr, 0.72},
                                                         {10, 4.0}, {"x", 0.72}, {1.5, 1.5}};
    for (const auto& [stored, scale] : scales) {
        EXPECT_DOUBLE_EQ(read_sprite_settings({{"scale", stored}}, {}).scale, scale)
            << stored.dump();
    }
    const std::vector<std::pair<Json, double>> speeds = {{0.1, 0.25}, {5, 3.0}, {0, 1.0}};
    for (const auto& [stored, speed] : speeds) {
        EXPECT_DOUBLE_EQ(read_sprite_settings({{"playback_speed", stored}}, {}).playback_speed,
                         speed)
            << stored.dump();
    }

    EXPECT_DOUBLE_EQ(read_host_behaviour_settings(reader_of({{"animation_gap_seconds", 5000}}))
                         .animation_gap_seconds,
                     3600.0);
    EXPECT_DOUBLE_EQ(
        read_host_behaviour_settings(reader_of({{"predict_prewarm_lead_ms", 0}})).predict_lead_s,
        0.35);

    sprite::CollisionTunables tunables;
    tunables.friction = 0.12;
    const double restitution = tunables.restitution;
    read_collision_tunables(reader_of({{"collision_friction", 0.5}}), tunables);
    EXPECT_DOUBLE_EQ(tunables.friction, 0.3);
    EXPECT_DOUBLE_EQ(tunables.restitution, restitution) << "a missing key keeps the world's value";
}

TEST(WindowCapabilityRules, APetsProfileWinsOverTheMainConfiguration) {
    const Json main = {{"scale", 2.0}, {"drag_physics", true}, {"playback_speed", 2.0}};
    const SpriteSettings own = read_sprite_settings({{"scale", 1.25}}, reader_of(main));
    EXPECT_DOUBLE_EQ(own.scale, 1.25);
    EXPECT_TRUE(own.drag_physics);
    EXPECT_DOUBLE_EQ(own.playback_speed, 2.0);
}

std::unique_ptr<media::ClipLibrary> fake_library(const std::string& id) {
    auto library = std::make_unique<testing::FakeClipLibrary>(id);
    library->add("idle", {QImage(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32)});
    return library;
}

struct CapabilityShell : pet::testing::DataDirTest {
    Json config = Json::object();

    std::unique_ptr<OverlayShell> make_shell(std::vector<int> active) {
        OverlayShellOptions options;
        options.config_dir = data_.config_home();
        options.active_slots = std::move(active);
        options.character_of = [](int) { return std::string(); };
        options.load_library = [](const std::string& id) { return fake_library(id); };
        options.config = [this](std::string_view key, const Json& fallback) {
            const auto found = config.find(std::string(key));
            return found == config.end() ? fallback : *found;
        };
        return std::make_unique<OverlayShell>(std::move(options));
    }

    void write_profile(int slot, const Json& settings) {
        ASSERT_TRUE(write_profile_settings(data_.config_home(), slot, settings).ok());
    }
};

TEST_F(CapabilityShell, ARefreshReachesEveryWindowAndEachPetFromItsOwnProfile) {
    auto shell = make_shell({0, 1});
    ScreenHost* host = shell->topology().main_host();
    ASSERT_NE(host, nullptr);
    ShellOverlayWindow& window = host->overlay();
    // Factory state at build: on top, opaque, not click-through.
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_DOUBLE_EQ(window.applied_opacity().value_or(0.0), 1.0);
    EXPECT_FALSE(window.mouse_through());

    config = {
        {"pet_opacity", 55.7},           {"on_top", false},           {"mouse_through", true},
        {"lock_position", true},         {"shift_drag", true},        {"no_move", true},
        {"animation_gap_seconds", 5000}, {"collision_friction", 0.5}, {"playback_speed", 2.0}};
    write_profile(1, {{"scale", 1.5}, {"playback_speed", 5}});
    shell->refresh_settings();

    EXPECT_NEAR(window.applied_opacity().value_or(0.0), 0.55, 1e-9);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.mouse_through());
    EXPECT_TRUE(window.lock_position());
    EXPECT_TRUE(window.shift_drag_required());
    EXPECT_TRUE(host->behavior().no_move());
    EXPECT_DOUBLE_EQ(host->behavior().animation_gap_seconds(), 3600.0);
    EXPECT_DOUBLE_EQ(host->collision().tunables().friction, 0.3);

    sprite::PetSprite* main = shell->roster().sprite_for_slot(0);
    sprite::PetSprite* second = shell->roster().sprite_for_slot(1);
    ASSERT_TRUE(main && second);
    // Slot 1's profile wins where it has the key; slot 0 has no such key.
    EXPECT_DOUBLE_EQ(second->scale(), 1.5);
    EXPECT_DOUBLE_EQ(second->playback_speed(), 3.0);
    EXPECT_DOUBLE_EQ(main->playback_speed(), 2.0);

    // Setting the flag it already has re-creates no window.
    EXPECT_FALSE(shell->set_on_top(false));
    EXPECT_TRUE(shell->set_on_top(true));
}

TEST_F(CapabilityShell, AHiddenCursorLetsClicksThroughUntilItShowsOrAWindowTakesInput) {
    auto shell = make_shell({0});
    ShellOverlayWindow& window = shell->topology().main_host()->overlay();
    shell->cursor_passthrough().on_cursor_visibility_changed(platform::CursorState::Hidden);
    EXPECT_TRUE(window.mouse_through());
    shell->cursor_passthrough().on_cursor_visibility_changed(platform::CursorState::Showing);
    EXPECT_FALSE(window.mouse_through());

    shell->cursor_passthrough().on_cursor_visibility_changed(platform::CursorState::Hidden);
    shell->cursor_passthrough().converge();
    EXPECT_FALSE(window.mouse_through()) << "a show or real input ends the automatic through";
    EXPECT_FALSE(shell->cursor_passthrough().auto_hidden());

    // The user's own switch is not ended by the cursor coming back.
    config = {{"mouse_through", true}};
    shell->refresh_settings();
    shell->cursor_passthrough().on_cursor_visibility_changed(platform::CursorState::Showing);
    EXPECT_TRUE(window.mouse_through());
}

}  // namespace
}  // namespace pet::overlay
