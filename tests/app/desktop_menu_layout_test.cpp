// The menu layout editor with the pet running on a virtual desktop: the
// settings window opened on 菜单, an entry of the tree unticked with real
// keys and "保存并退出" clicked; config.json then holds a user layout with
// that entry hidden, and the running pet's menu comes up one entry
// shorter. The screens along the way are kept as images.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/data_dir.h"
#include "tests/app/program_process.h"
#include "tests/app/settings_window_on_desktop.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

// Last: Xlib's macros would break the toolkit's headers.
#include <X11/keysym.h>

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using namespace pet::app::testing;
using testing::wait_until;

constexpr double START_BOUND_S = 200.0;
constexpr double REACT_BOUND_S = 60.0;
const QRect FLOOR_RECT(0, 600, 1920, 480);
const QColor FLOOR_COLOUR(255, 0, 255);
// A row of the layout tree, in its name column right of the text (the box
// takes Space only there), from the settings window's corner as it opens
// on 菜单.
constexpr int TREE_ROW_X = 450;
constexpr int TREE_ROW_Y = 484;

// The ids of the nodes stored as hidden, submenus' children included.
void hidden_ids(const json::Json& nodes, std::vector<std::string>& out) {
    for (const json::Json& node : nodes) {
        if (node.value("visible", true) == false) {
            out.push_back(node.value("id", ""));
        }
        if (node.contains("children")) {
            hidden_ids(node["children"], out);
        }
    }
}

TEST(DesktopMenuLayout, AnEntryUntickedInTheEditorLeavesTheRunningPetsMenu) {
    pet::testing::TempDataDir data;
    pet::testing::put_json(data_dir() / "config.json", {{"no_move", true}});
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    PetProgram pet(desktop, data);
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", START_BOUND_S)) << pet.log_text();

    const std::optional<QRect> before = pet::testing::right_click_pet_menu(
        desktop, pet, FLOOR_COLOUR, FLOOR_RECT, 0, REACT_BOUND_S);
    ASSERT_TRUE(before) << pet.log_text();
    keep(pet::testing::settled_shot(desktop, *before, REACT_BOUND_S), *before,
         "menu_layout_pet_menu_before.png");
    desktop.key(XK_Escape);

    PetProgram settings(desktop, data, {"--settings", "--settings-page", "菜单"});
    std::optional<QRect> window;
    ASSERT_TRUE(
        wait_until([&] { return (window = settings_window(desktop)).has_value(); }, START_BOUND_S));
    keep(pet::testing::settled_shot(desktop, *window, REACT_BOUND_S), *window,
         "menu_layout_settings_opened.png");

    // A click beside a row's name selects it without touching its box; End,
    // then up past 桌宠设置, the separator above it and 夸克网盘下载 (which
    // this desktop's menu does not offer), reaches GitHub 项目页; Space
    // unticks it.
    desktop.click(QPoint(window->left() + TREE_ROW_X, window->top() + TREE_ROW_Y));
    desktop.key(XK_End);
    for (int i = 0; i < 4; ++i) {
        desktop.key(XK_Up);
    }
    desktop.key(XK_space);
    keep(pet::testing::settled_shot(desktop, *window, REACT_BOUND_S), *window,
         "menu_layout_settings_unticked.png");

    // 保存并退出 heads the sidebar.
    desktop.click(QPoint(window->left() + 90, window->top() + 16 + 14));
    ASSERT_TRUE(settings.reap(REACT_BOUND_S).has_value());
    const json::Json layout = pet::testing::get_json(data_dir() / "config.json")
                                  .value("context_menu_layout", json::Json());
    ASSERT_TRUE(layout.is_object()) << layout.dump();
    EXPECT_EQ(layout.value("layout_id", ""), "user");
    std::vector<std::string> hidden;
    hidden_ids(layout.value("nodes", json::Json::array()), hidden);
    EXPECT_EQ(hidden, std::vector<std::string>{"github_project"}) << layout.dump();

    // The pet reads the file again on its own; its next menu is shorter.
    std::optional<QRect> after;
    int nth = 1;
    EXPECT_TRUE(wait_until(
        [&] {
            after = pet::testing::right_click_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT,
                                                       nth++, REACT_BOUND_S);
            if (after && after->height() < before->height()) {
                return true;
            }
            desktop.key(XK_Escape);
            return false;
        },
        REACT_BOUND_S))
        << pet.log_text();
    ASSERT_TRUE(after);
    keep(pet::testing::settled_shot(desktop, *after, REACT_BOUND_S), *after,
         "menu_layout_pet_menu_after.png");
    desktop.key(XK_Escape);
    EXPECT_EQ(pet.terminate(30.0), 0);
}

}  // namespace
}  // namespace pet::app
