// The settings window as a user opens it: `kyv-pet --settings` on a virtual
// desktop with a compositing manager, its frame and first page on screen
// (kept as an image for a person to look at), a click on a sidebar entry
// with real pointer input, and the one-window rule held by its lock.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <QImage>
#include <QLockFile>
#include <QRect>
#include <QSize>

#include "pet/app/settings_process.h"
#include "pet/app/settings_process_broker.h"
#include "pet/base/data_dir.h"
#include "pet/config/config.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/app/program_process.h"
#include "tests/app/settings_window_on_desktop.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using namespace pet::app::testing;
using testing::wait_until;

// A cold start of the program on a loaded machine, under a sanitizer too.
constexpr double SHOW_BOUND_S = 120.0;
constexpr double PAINT_BOUND_S = 30.0;
// Where the pet domain's size select sits in the window.
const QPoint SIZE_SELECT(680, 210);

// Pixels clearly darker than the light window: text and icons.
int ink_pixels(const QImage& shot, QRect area) {
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ink += qGray(shot.pixel(x, y)) < 140 ? 1 : 0;
        }
    }
    return ink;
}

TEST(DesktopSettingsWindow, OpensWithItsFrameAndSwitchesPagesFromTheSidebar) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    PetProgram program(desktop, data, {"--settings"});

    const std::optional<QRect> window =
        pet::testing::wait_for_window(desktop, SETTINGS_WINDOW_AT_LEAST, SHOW_BOUND_S);
    ASSERT_TRUE(window) << program.log_text();

    // The lock tells the pet that a settings window is open.
    const fs::path dir = data.config_home() / pet::app_folder_name();
    QLockFile probe(QString::fromStdString((dir / SETTINGS_LOCK_FILE).string()));
    probe.setStaleLockTime(SETTINGS_LOCK_STALE_MS);
    EXPECT_FALSE(probe.tryLock(0));

    // A second window is refused while the first is open.
    PetProgram second(desktop, data, {"--settings"});
    EXPECT_EQ(second.terminate(PAINT_BOUND_S, 0), SETTINGS_ALREADY_OPEN_EXIT_CODE);

    // Let the first paint settle, then keep what a user sees.
    const QImage before = pet::testing::settled_shot(desktop, *window, PAINT_BOUND_S);
    ASSERT_FALSE(before.isNull());
    before.copy(*window).save(
        QString::fromStdString(pet::testing::artifact_path("settings_window.png").string()));

    // The sidebar's entries and the page title are drawn text (Chinese,
    // with the installed CJK font), not empty boxes.
    const QRect sidebar(window->left() + 12, window->top() + 80, 170, 240);
    const QRect page_head(window->left() + 230, window->top() + 10, 400, 60);
    EXPECT_GT(ink_pixels(before, sidebar), 400);
    EXPECT_GT(ink_pixels(before, page_head), 100);

    // The second sidebar entry, "灵动岛", with real input: the page changes.
    const QPoint entry(window->left() + 80, window->top() + 16 + 28 + 3 + 32 + 3 + 31 + 15);
    desktop.click(entry);
    QImage after;
    EXPECT_TRUE(wait_until(
        [&] {
            after = desktop.grab();
            return pet::testing::changed_pixels(before, after, page_head) > 50;
        },
        PAINT_BOUND_S));
    after.copy(*window).save(
        QString::fromStdString(pet::testing::artifact_path("settings_window_island.png").string()));

    program.terminate(PAINT_BOUND_S);
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DesktopSettingsWindow, AScriptedSizeChangeReachesOnlyThePetsProfile) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    // A data folder as a running pet leaves it: the main configuration and
    // the main pet's profile at 461 px.
    {
        Config main(data.config_home(), std::string());
        main.set("on_top", true);
        ASSERT_TRUE(main.save());
    }
    const fs::path dir = data.config_home() / pet::app_folder_name();
    ASSERT_TRUE(pet::write_profile_settings(dir, 0, json::Json{{"scale", 0.72}}).ok());
    const std::string main_before = file_bytes(dir / "config.json");

    PetProgram program(desktop, data,
                       {"--settings", "--instance", "slot-0", "--settings-page", "桌宠"});
    const std::optional<QRect> window =
        pet::testing::wait_for_window(desktop, SETTINGS_WINDOW_AT_LEAST, SHOW_BOUND_S);
    ASSERT_TRUE(window) << program.log_text();
    const QImage settled = pet::testing::settled_shot(desktop, *window, PAINT_BOUND_S);
    ASSERT_FALSE(settled.isNull());
    settled.copy(*window).save(
        QString::fromStdString(pet::testing::artifact_path("settings_size_before.png").string()));

    // The size select, the first row of the pet domain's first tab; its popup
    // lists the sizes from the smallest, and the smallest is chosen.
    desktop.click(window->topLeft() + SIZE_SELECT);
    QImage popup;
    ASSERT_TRUE(wait_until(
        [&] {
            popup = desktop.grab();
            return pet::testing::changed_pixels(settled, popup, *window) > 200;
        },
        PAINT_BOUND_S));
    popup.save(
        QString::fromStdString(pet::testing::artifact_path("settings_size_popup.png").string()));
    desktop.key(XK_Down);
    desktop.key(XK_Return);

    // "保存并退出" at the top of the sidebar closes through the save gate.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    desktop.click(window->topLeft() + QPoint(80, 30));
    EXPECT_EQ(program.terminate(PAINT_BOUND_S, 0), 0) << program.log_text();

    const json::Json profile = pet::testing::get_json(pet::slot_profile_path(dir, 0));
    EXPECT_DOUBLE_EQ(profile.value("scale", 0.0), 0.5) << profile.dump();
    EXPECT_EQ(file_bytes(dir / "config.json"), main_before);
}

}  // namespace
}  // namespace pet::app
