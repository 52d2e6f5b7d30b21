// Settings made in another process reach the running program on a virtual
// desktop, as the window manager and the user see them: a config.json
// written as the settings process writes it changes the overlay's opacity
// and stay-on-top, and a queued "exit spawned pets" closes the spawned pet
// while the main pet stays.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/coordination/settings_command_queue.h"
#include "pet/profiles/active_pet_set.h"
#include "tests/app/program_process.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::PetProgram;
using pet::testing::replace_text;
using pet::testing::VirtualDesktop;
using testing::wait_until;

// Start-up on a loaded machine, under a sanitizer too, as the other desktop
// tests allow.
constexpr double SHOW_BOUND_S = 200.0;
// The reload follows the last write after 300 ms and the command poll runs
// every 3 s; a loaded machine adds its own delays.
constexpr double APPLY_BOUND_S = 30.0;
constexpr double QUIT_BOUND_S = 30.0;

std::vector<int> active_slots(const fs::path& dir) {
    return load_active_set(dir).slot_list;
}

TEST(DesktopSettings, ASavedConfigChangesTheWindowsAndAQueuedExitClosesTheSpawnedPet) {
    pet::testing::TempDataDir data;
    const fs::path dir = data_dir();
    ASSERT_TRUE(save_active_set(dir, json::Json::array({0, 1}), OnBroken::BackupOverwrite).ok());
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    PetProgram program(desktop, data);
    ASSERT_GT(program.pid(), 0);

    ASSERT_TRUE(wait_until(
        [&] {
            return pet::testing::foreground_box(desktop.grab(), VirtualDesktop::wallpaper_colour())
                .has_value();
        },
        SHOW_BOUND_S))
        << "no pet on the screen\n"
        << program.log_text();
    ASSERT_TRUE(program.wait_for_log("进入事件循环", SHOW_BOUND_S));
    std::optional<VirtualDesktop::WindowState> state = desktop.program_window_state(program.pid());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->rect, desktop.screen_rect());
    EXPECT_TRUE(state->above) << "the overlay is not kept on top by default";
    EXPECT_TRUE(!state->opacity || *state->opacity > 0.99) << *state->opacity;
    desktop.grab().save(QString::fromStdString(
        pet::testing::artifact_path("desktop_settings_before.png").string()));

    // The settings process saves: more translucent, no longer on top.
    const fs::path config = dir / "config.json";
    json::Json saved = pet::testing::get_json(config);
    if (!saved.is_object()) {
        saved = json::Json::object();
    }
    saved["pet_opacity"] = 55;
    saved["on_top"] = false;
    replace_text(config, json::dump(saved));

    EXPECT_TRUE(wait_until(
        [&] {
            state = desktop.program_window_state(program.pid());
            return state && state->opacity && std::abs(*state->opacity - 0.55) < 0.01 &&
                   !state->above;
        },
        APPLY_BOUND_S))
        << "opacity " << (state && state->opacity ? *state->opacity : -1.0) << ", above "
        << (state && state->above) << "\n"
        << program.log_text();
    desktop.grab().save(
        QString::fromStdString(pet::testing::artifact_path("desktop_settings_after.png").string()));

    // Both pets run; the settings process asks to close the spawned ones.
    ASSERT_EQ(active_slots(dir), (std::vector<int>{0, 1}));
    ASSERT_TRUE(command_queue::write_command(dir, command_queue::CMD_EXIT_SPAWNED_PETS));
    EXPECT_TRUE(wait_until([&] { return active_slots(dir) == std::vector<int>{0}; }, APPLY_BOUND_S))
        << program.log_text();
    // The queue is empty again and the main pet still stands on the screen.
    EXPECT_FALSE(command_queue::claim_command(dir));
    EXPECT_TRUE(fs::exists(dir / "config-slot-1.json")) << "the spawned pet's profile stays";
    EXPECT_TRUE(pet::testing::foreground_box(desktop.grab(), VirtualDesktop::wallpaper_colour())
                    .has_value());
    desktop.grab().save(QString::fromStdString(
        pet::testing::artifact_path("desktop_settings_spawned_closed.png").string()));

    const auto code = program.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace pet::app
