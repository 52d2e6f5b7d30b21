// The features page as a user works it on a virtual desktop: the settings
// window opened on 功能, a module's switch clicked with the real pointer and
// the window saved; config.json then holds the choice without that module,
// for the next start of the pet. The screens along the way are kept.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/coordination/feature_catalogue.h"
#include "tests/app/program_process.h"
#include "tests/app/settings_window_on_desktop.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using namespace pet::app::testing;
using testing::wait_until;

constexpr double START_BOUND_S = 200.0;
constexpr double REACT_BOUND_S = 60.0;
// The page stack starts right of the sidebar.
constexpr int PAGE_LEFT = 240;

bool on_colour(QRgb pixel) {
    return !pet::testing::colour_differs(pixel, SWITCH_ON, 6);
}

// The topmost switch that is on in the page: a blob of the on colour the
// size of a switch's track (38 x 20, the knob covering its right half).
std::optional<QRect> first_switch_on(const QImage& shot, const QRect& window) {
    const QRect page(window.left() + PAGE_LEFT, window.top(), window.width() - PAGE_LEFT,
                     window.height());
    for (int y = page.top(); y <= page.bottom(); ++y) {
        for (int x = page.left(); x <= page.right(); ++x) {
            if (!on_colour(shot.pixel(x, y))) {
                continue;
            }
            QRect box;
            const QRect around = QRect(x - 40, y, 80, 24).intersected(page);
            for (int yy = around.top(); yy <= around.bottom(); ++yy) {
                for (int xx = around.left(); xx <= around.right(); ++xx) {
                    if (on_colour(shot.pixel(xx, yy))) {
                        box |= QRect(xx, yy, 1, 1);
                    }
                }
            }
            if (box.width() >= 16 && box.width() <= 40 && box.height() >= 16 &&
                box.height() <= 22) {
                return box;
            }
            // Something else in that colour (a focus frame): look below it.
            y = around.bottom();
            break;
        }
    }
    return std::nullopt;
}

TEST(DesktopFeaturesSettings, AModuleSwitchedOffAndSavedLeavesTheStoredChoice) {
    pet::testing::TempDataDir data;
    json::Json all = json::Json::array();
    for (const std::string& id : pet::features::migration_baseline()) {
        all.push_back(id);
    }
    pet::testing::put_json(data_dir() / "config.json",
                           {{"feature_activation", {{"version", 1}, {"enabled", all}}}});
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());

    PetProgram settings(desktop, data, {"--settings", "--settings-page", "功能"});
    std::optional<QRect> window;
    ASSERT_TRUE(
        wait_until([&] { return (window = settings_window(desktop)).has_value(); }, START_BOUND_S))
        << settings.log_text();
    QImage shot = pet::testing::settled_shot(desktop, *window, REACT_BOUND_S);
    shot = desktop.grab_all();
    keep(shot, *window, "features_settings_opened.png");

    // The page's first card is the first module of the catalogue's order.
    const std::string first = pet::features::all_features().front()->id;
    const std::optional<QRect> toggle = first_switch_on(shot, *window);
    ASSERT_TRUE(toggle);
    desktop.click(QPoint(toggle->left() + 8, toggle->center().y()));
    ASSERT_TRUE(wait_until(
        [&] {
            shot = desktop.grab_all();
            return !on_colour(shot.pixel(toggle->left() + 4, toggle->center().y()));
        },
        REACT_BOUND_S));
    keep(pet::testing::settled_shot(desktop, *window, REACT_BOUND_S), *window,
         "features_settings_switched.png");

    // 保存并退出 heads the sidebar.
    desktop.click(QPoint(window->left() + 90, window->top() + 16 + 14));
    ASSERT_TRUE(settings.reap(REACT_BOUND_S).has_value());
    json::Json expected = json::Json::array();
    for (const std::string& id : pet::features::migration_baseline()) {
        if (id != first) {
            expected.push_back(id);
        }
    }
    const json::Json config = pet::testing::get_json(data_dir() / "config.json");
    EXPECT_EQ(config["feature_activation"], (json::Json{{"version", 1}, {"enabled", expected}}))
        << config.dump();
}

}  // namespace
}  // namespace pet::app
