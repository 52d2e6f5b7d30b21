// The pets' context menu and the tray's stand-in on a virtual desktop, with
// the real program and real input: a right-click on the pet shows its menu
// (kept as an image), its entries spawn and close pets and resize the pet,
// a size written by the settings window reaches the running pet, without a
// tray area the recovery window is there, and its last entry quits.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>

#include "pet/base/data_dir.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double BOUND_S = 120.0;

const QRect FLOOR_RECT(0, 600, 1920, 480);
const QColor FLOOR_COLOUR(255, 0, 255);

template <typename Done>
bool wait_until(Done done, double seconds = BOUND_S) {
    return pet::testing::poll_until(done, seconds);
}

int count_in(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

class DesktopMenu : public pet::testing::DataDirTest {
  protected:
    fs::path folder() const { return data_.config_home() / app_folder_name(); }
    std::vector<int> active() const { return pet::load_active_set(folder()).slot_list; }
};

TEST_F(DesktopMenu, ARightClickShowsThePetsMenuWhoseEntriesSpawnAndCloseAPet) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    // A user's layout of three entries (the settings and quit entries are
    // kept by the program): the keys reach them in a known order.
    pet::testing::put_json(
        folder() / "config.json",
        {{"context_menu_layout",
          {{"schema_version", 1},
           {"layout_id", "user"},
           {"nodes", json::Json::array({{{"type", "action"}, {"id", "spawn_pet"}},
                                        {{"type", "action"}, {"id", "clear_spawned_pets"}},
                                        {{"type", "action"}, {"id", "size"}}})}}}});

    PetProgram pet(desktop, data_);
    // The menu is warmed once shortly after start.
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();

    auto open_menu = [&](int nth) {
        return pet::testing::right_click_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, nth,
                                                  BOUND_S);
    };

    const std::optional<QRect> first_menu = open_menu(0);
    ASSERT_TRUE(first_menu) << "no menu after right-clicks on the pet\n" << pet.log_text();
    const QRect menu = *first_menu;
    ASSERT_TRUE(wait_until(
        [&] {
            const QImage shot = desktop.grab();
            return !menu.isEmpty() &&
                   pet::testing::colour_differs(shot.pixel(menu.center()), FLOOR_COLOUR) &&
                   pet::testing::colour_differs(shot.pixel(menu.center()),
                                                VirtualDesktop::wallpaper_colour());
        },
        10.0))
        << "the menu is not on the screen at " << menu.x() << "," << menu.y();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QImage shot = desktop.grab();
    shot.save(
        QString::fromStdString(pet::testing::artifact_path("desktop_menu_open.png").string()));
    shot.copy(menu).save(
        QString::fromStdString(pet::testing::artifact_path("desktop_menu_entries.png").string()));
    // Text is drawn: the menu is no flat panel.
    QSet<QRgb> colours;
    const QImage inside = shot.copy(menu);
    for (int y = 0; y < inside.height(); y += 2) {
        for (int x = 0; x < inside.width(); x += 2) {
            colours.insert(inside.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 8) << "the menu shows no text";

    // The first entry, "生小zu": a second pet joins the active set.
    desktop.key(XK_Down);
    desktop.key(XK_Return);
    ASSERT_TRUE(wait_until([&] { return active() == std::vector<int>{0, 1}; })) << pet.log_text();
    EXPECT_TRUE(pet.wait_for_log("overlay: 已生成子zu (slot=1)", 10.0));
    desktop.grab().save(
        QString::fromStdString(pet::testing::artifact_path("desktop_menu_spawned.png").string()));

    // The second, "退出子zu": the spawned pet goes, the main pet stays.
    ASSERT_TRUE(open_menu(1)) << pet.log_text();
    desktop.key(XK_Down);
    desktop.key(XK_Down);
    desktop.key(XK_Return);
    ASSERT_TRUE(wait_until([&] { return active() == std::vector<int>{0}; })) << pet.log_text();
    EXPECT_TRUE(wait_until([&] {
        return pet::testing::foreground_box(desktop.grab(), FLOOR_COLOUR, FLOOR_RECT).has_value();
    }));
    EXPECT_EQ(count_in(pet.log_text(), "已生成子zu"), 1);

    // The third menu, "大小", and its first size: the pet shrinks and its own
    // profile keeps the size.
    const auto pet_box = [&] {
        return pet::testing::foreground_box(desktop.grab(), FLOOR_COLOUR, FLOOR_RECT);
    };
    const std::optional<QRect> full = pet_box();
    ASSERT_TRUE(full);
    const auto profile_scale = [&] {
        return pet::testing::get_json(pet::slot_profile_path(folder(), 0)).value("scale", 0.0);
    };
    // "大小" is the fourth entry from the bottom, above 黄金回旋, 桌宠设置 and 退出.
    ASSERT_TRUE(open_menu(2)) << pet.log_text();
    for (int i = 0; i < 4; ++i) {
        desktop.key(XK_Up);
    }
    desktop.key(XK_Right);
    desktop.key(XK_Return);
    ASSERT_TRUE(wait_until([&] { return profile_scale() == 0.5; }, 30.0)) << pet.log_text();
    // A size entry leaves the menu open: it is closed by hand.
    desktop.key(XK_Escape);
    desktop.key(XK_Escape);
    std::optional<QRect> small;
    EXPECT_TRUE(wait_until(
        [&] {
            small = pet_box();
            return small && small->height() < full->height() * 0.85;
        },
        30.0))
        << "the pet kept its size after the menu's size entry";

    // A size the settings window writes into the pet's profile reaches the
    // running pet through its folder watch.
    json::Json written = pet::testing::get_json(pet::slot_profile_path(folder(), 0));
    written["scale"] = 1.0;
    pet::testing::put_json(pet::slot_profile_path(folder(), 0), written);
    EXPECT_TRUE(wait_until(
        [&] {
            const std::optional<QRect> big = pet_box();
            return big && big->height() > full->height() * 1.15;
        },
        30.0))
        << "the pet kept its size after the settings window's size\n"
        << pet.log_text();

    // Without a tray area the recovery window stands in.
    const auto recovery = desktop.windows_titled(pet::testing::RECOVERY_WINDOW_TITLE);
    ASSERT_EQ(recovery.size(), 1u) << pet.log_text();
    desktop.grab_all().save(QString::fromStdString(
        pet::testing::artifact_path("desktop_recovery_window.png").string()));
    EXPECT_TRUE(pet.running());

    // The last entry, "退出": the program ends on its own, cleanly.
    ASSERT_TRUE(open_menu(3)) << pet.log_text();
    desktop.key(XK_Up);
    desktop.key(XK_Return);
    EXPECT_EQ(pet.reap(BOUND_S), 0) << pet.log_text();
    EXPECT_NE(pet.log_text().find("退出收口完成"), std::string::npos);
}

// With the settings process switched off, the pet menu's "桌宠设置" opens
// no window of the pet's own and says why in a bubble.
TEST_F(DesktopMenu, WithTheSettingsProcessOffTheSettingsEntrySaysWhy) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    pet::testing::put_json(
        folder() / "config.json",
        {{"settings_process_isolation", false},
         {"context_menu_layout",
          {{"schema_version", 1},
           {"layout_id", "user"},
           {"nodes", json::Json::array({{{"type", "action"}, {"id", "size"}}})}}}});
    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(
        pet::testing::right_click_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, 0, BOUND_S))
        << pet.log_text();
    // The kept entries close the menu: "桌宠设置", then "退出".
    desktop.key(XK_Up);
    desktop.key(XK_Up);
    desktop.key(XK_Return);
    EXPECT_TRUE(
        pet.wait_for_log("overlay: 桌宠设置未打开（config.json 里的 "
                         "settings_process_isolation 被关掉了，改回 true 再点一次）",
                         BOUND_S))
        << pet.log_text();
    // The bubble goes to a pet through the alert queue.
    EXPECT_TRUE(wait_until(
        [&] {
            const std::string text = pet.log_text();
            const std::size_t said = text.find("overlay: 桌宠设置未打开");
            return said != std::string::npos &&
                   text.find("alert enqueue", said) != std::string::npos;
        },
        10.0))
        << pet.log_text();
    EXPECT_EQ(pet.log_text().find("进程内设置页已打开"), std::string::npos);
    EXPECT_TRUE(pet.running());
    EXPECT_EQ(pet.terminate(BOUND_S), 0) << pet.log_text();
}

}  // namespace
}  // namespace pet::app
