// A notice at start seen as a user sees it: with slot 0's profile damaged
// and a second pet remembered, the program tells about the skipped pet in a
// speech bubble beside the pet that stands on the desktop, and the bubble
// goes after its dwell.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "pet/base/data_dir.h"
#include "pet/coordination/feature_catalogue.h"
#include "pet/profiles/active_pet_set.h"
#include "tests/app/program_process.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::foreground_box;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using testing::wait_until;

// Start-up on a loaded machine, under a sanitizer too (as the other desktop
// tests allow): the notice waits for the pet's first frame.
constexpr double SHOW_BOUND_S = 200.0;
// The notice stays 9 s; a loaded machine adds its own delays.
constexpr double GONE_BOUND_S = 60.0;
constexpr double QUIT_BOUND_S = 30.0;

TEST(DesktopNoticeBubble, AStartNoticeShowsBesideThePetAndGoesAfterItsDwell) {
    pet::testing::TempDataDir data;
    const fs::path dir = data_dir();
    pet::testing::put_text(dir / "config-slot-0.json", "{\"version\": 2, \"settings\": [1, 2");
    // Without the chat module: with it, a click on a pet's bubble opens the
    // quick chat, so the bubble keeps the click.
    json::Json enabled = json::Json::array();
    for (const std::string& id : pet::features::migration_baseline()) {
        if (id != "chat") {
            enabled.push_back(id);
        }
    }
    pet::testing::put_json(dir / "config.json",
                           {{"feature_activation", {{"version", 1}, {"enabled", enabled}}}});
    ASSERT_TRUE(save_active_set(dir, json::Json::array({0, 1}), OnBroken::BackupOverwrite).ok());
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    // A window under everything the program shows, in the wallpaper's colour
    // so that the pet and the bubble still stand out.
    const auto below_all =
        desktop.map_plain_window(desktop.screen_rect(), VirtualDesktop::wallpaper_colour());
    ASSERT_TRUE(below_all->ok());
    PetProgram program(desktop, data);
    ASSERT_GT(program.pid(), 0);

    QImage shot;
    std::optional<QRect> bubble;
    wait_until(
        [&] {
            shot = desktop.grab();
            bubble = pet::testing::bubble_box(shot);
            return bubble.has_value();
        },
        SHOW_BOUND_S);
    shot.save(
        QString::fromStdString(pet::testing::artifact_path("desktop_notice_bubble.png").string()));
    ASSERT_TRUE(bubble) << "no bubble on the screen\n" << program.log_text();
    EXPECT_NE(program.log_text().find("slot0 档案不可信"), std::string::npos);
    EXPECT_EQ(program.log_text().find("slot0 档案降级提示无法上屏"), std::string::npos);

    // A click on the bubble reaches the window below it.
    desktop.move_pointer(bubble->center());
    QThread::msleep(300);
    desktop.click(bubble->center());
    EXPECT_TRUE(wait_until([&] { return below_all->presses() > 0; }, 10.0))
        << "the bubble took a click meant for the window below";

    // The pet stands below the bubble, under its tail.
    const QRect screen = desktop.screen_rect();
    const QRect below =
        QRect(bubble->left() - 300, bubble->bottom() + 6, bubble->width() + 600, 600)
            .intersected(screen);
    const std::optional<QRect> pet =
        foreground_box(shot, VirtualDesktop::wallpaper_colour(), below);
    ASSERT_TRUE(pet) << "no pet below the bubble";
    EXPECT_GE(pet->height(), 40);
    EXPECT_LE(pet->top() - bubble->bottom(), 60) << "the bubble is far from the pet";
    EXPECT_TRUE(pet->left() <= bubble->right() && bubble->left() <= pet->right())
        << "the bubble is not over the pet";

    // Gone after its dwell; the pet stays.
    QImage after;
    EXPECT_TRUE(wait_until(
        [&] {
            after = desktop.grab();
            return !pet::testing::bubble_box(after);
        },
        GONE_BOUND_S))
        << "the bubble never went";
    after.save(QString::fromStdString(
        pet::testing::artifact_path("desktop_notice_bubble_gone.png").string()));
    EXPECT_TRUE(foreground_box(after, VirtualDesktop::wallpaper_colour()));

    const auto code = program.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace pet::app
