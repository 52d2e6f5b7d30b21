// The recovery window as a user without a tray area meets it, with the real
// program and real input: pets hidden from their menu come back through it
// without a new pet, and a desktop without a compositor says why in it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "pet/base/data_dir.h"
#include "pet/menu/menu_layout_document.h"
#include "pet/profiles/active_pet_set.h"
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

void collect_action_ids(const json::Json& nodes, std::vector<std::string>& ids) {
    for (const json::Json& node : nodes) {
        if (menu::node_type(node) == "action") {
            ids.push_back(menu::node_id(node));
        }
        if (node.contains("children")) {
            collect_action_ids(node["children"], ids);
        }
    }
}

// A user's layout whose only shown entry is `shown`: every other entry of
// the default layout is listed hidden, so the merge with the defaults adds
// none of them back, and the program keeps only its settings and quit
// entries below it. The menu's order then no longer depends on which
// entries the active features offer.
json::Json layout_showing_only(const std::string& shown) {
    std::vector<std::string> ids;
    collect_action_ids(menu::load_default_menu_layout()["nodes"], ids);
    json::Json nodes = json::Json::array({{{"type", "action"}, {"id", shown}}});
    for (const std::string& id : ids) {
        if (id != shown) {
            nodes.push_back({{"type", "action"}, {"id", id}, {"visible", false}});
        }
    }
    return {{"schema_version", 1}, {"layout_id", "user"}, {"nodes", nodes}};
}

class DesktopRecovery : public pet::testing::DataDirTest {
  protected:
    fs::path folder() const { return data_.config_home() / app_folder_name(); }

    std::optional<QRect> recovery_window(const VirtualDesktop& desktop) const {
        std::optional<QRect> found;
        pet::testing::poll_until(
            [&] {
                const auto windows = desktop.windows_titled(pet::testing::RECOVERY_WINDOW_TITLE);
                if (windows.size() == 1) {
                    found = windows.front();
                }
                return found.has_value();
            },
            BOUND_S);
        return found;
    }

    void keep(const VirtualDesktop& desktop, QRect window, const char* name) const {
        desktop.grab_all().copy(window).save(
            QString::fromStdString(pet::testing::artifact_path(name).string()));
    }
};

TEST_F(DesktopRecovery, PetsHiddenFromTheirMenuComeBackThroughTheRecoveryWindowWithoutANewPet) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    pet::testing::put_json(folder() / "config.json",
                           {{"context_menu_layout", layout_showing_only("hide_pet")}});
    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    const auto pet_box = [&] {
        return pet::testing::foreground_box(desktop.grab(), FLOOR_COLOUR, FLOOR_RECT);
    };

    ASSERT_TRUE(
        pet::testing::right_click_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, 0, BOUND_S))
        << pet.log_text();
    // "隐藏桌宠", above "桌宠设置" and "退出".
    desktop.key(XK_Down);
    desktop.key(XK_Return);
    ASSERT_TRUE(pet.wait_for_log("overlay: 桌宠已隐藏", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(pet::testing::poll_until([&] { return !pet_box(); }, BOUND_S))
        << "the pet stayed on the desktop";
    // Without a tray the log names the way back that exists.
    EXPECT_TRUE(pet.wait_for_log("恢复窗「桌宠恢复」的「显示桌宠」可恢复", BOUND_S))
        << pet.log_text();

    const std::optional<QRect> window = recovery_window(desktop);
    ASSERT_TRUE(window) << pet.log_text();
    keep(desktop, *window, "desktop_recovery_hidden.png");
    // The window is as tall as its four buttons (no diagnosis above them):
    // an eighth of its height lies inside the first, the restore button.
    desktop.click(QPoint(window->center().x(), window->top() + window->height() / 8));
    EXPECT_TRUE(pet::testing::poll_until([&] { return pet_box().has_value(); }, BOUND_S))
        << "the pets did not come back\n"
        << pet.log_text();
    keep(desktop, *window, "desktop_recovery_shown.png");
    EXPECT_EQ(pet.log_text().find("已生成子zu"), std::string::npos) << pet.log_text();
    EXPECT_EQ(pet::load_active_set(folder()).slot_list, std::vector<int>{0});
    EXPECT_EQ(pet.terminate(BOUND_S), 0) << pet.log_text();
}

TEST_F(DesktopRecovery, WithoutACompositorTheRecoveryWindowSaysWhy) {
    VirtualDesktop desktop({.compositor = false});
    ASSERT_TRUE(desktop.ok());
    // No session bus (as every test program runs): no notification service.
    PetProgram pet(desktop, data_);
    ASSERT_TRUE(
        pet.wait_for_log("overlay: 提示已写入恢复窗「桌宠恢复」：未检测到窗口合成管理器", BOUND_S))
        << pet.log_text();
    const std::optional<QRect> window = recovery_window(desktop);
    ASSERT_TRUE(window) << pet.log_text();
    keep(desktop, *window, "desktop_recovery_no_compositor.png");
    EXPECT_TRUE(pet.running());
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

}  // namespace
}  // namespace pet::app
