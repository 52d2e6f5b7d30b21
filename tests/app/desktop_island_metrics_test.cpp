// The island's metric segments chosen the way a user chooses them, in the
// settings window alone on a virtual desktop: the CPU and network rows are
// found by typing in the search box, their switches clicked with the
// pointer and the window saved with 保存并退出; config.json then holds the
// stored order with CPU added and network gone. The screens along the way
// are kept as images.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <filesystem>
#include <optional>
#include <string>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/coordination/feature_catalogue.h"
#include "tests/app/program_process.h"
#include "tests/app/settings_window_on_desktop.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

// Last: Xlib's macros would break the toolkit's headers.
#include <X11/keysym.h>

namespace pet::app {
namespace {
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using namespace pet::app::testing;
using testing::wait_until;

constexpr double START_BOUND_S = 200.0;
constexpr double REACT_BOUND_S = 60.0;

bool near(QRgb pixel, const QColor& colour) {
    return !pet::testing::colour_differs(pixel, colour, 4);
}

// The box of the pixels of `colour` inside `within`.
QRect colour_box(const QImage& shot, const QRect& within, const QColor& colour) {
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (near(shot.pixel(x, y), colour)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

std::optional<QRect> matched_row(const QImage& shot, const QRect& window) {
    const QRect box = colour_box(shot, window, SEARCH_MATCH);
    if (box.width() < 200 || box.height() < 30) {
        return std::nullopt;
    }
    return box;
}

// The switch of the matched row, a track of 38 × 20 px in the row's right
// half, in the colour of its state.
std::optional<QRect> switch_in(const QImage& shot, const QRect& row, const QColor& track) {
    const QRect half(row.center().x(), row.top(), row.width() / 2, row.height());
    const QRect box = colour_box(shot, half, track);
    if (box.width() < 20 || box.width() > 44 || box.height() < 10 || box.height() > 24) {
        return std::nullopt;
    }
    return box;
}

void type(VirtualDesktop& desktop, const std::string& text) {
    for (const char c : text) {
        if (c == '_') {
            desktop.press_keys({XK_Shift_L, XK_underscore});
        } else {
            desktop.key(static_cast<unsigned long>(c));
        }
    }
}

// Types `query` into an emptied search box and clicks the switch of the
// row it finds, which must show `before` and then `after`.
void flip_found_switch(VirtualDesktop& desktop, const QRect& window, const std::string& query,
                       const QColor& before, const QColor& after, const char* shot_name) {
    desktop.click(QPoint(window.left() + 100, window.top() + 16 + 28 + 3 + 16));
    desktop.press_keys({XK_Control_L, XK_a});
    type(desktop, query);
    QImage shot;
    std::optional<QRect> toggle;
    ASSERT_TRUE(wait_until(
        [&] {
            shot = pet::testing::settled_shot(desktop, window, REACT_BOUND_S);
            const std::optional<QRect> row = matched_row(shot, window);
            return row && (toggle = switch_in(shot, *row, before)).has_value();
        },
        REACT_BOUND_S))
        << query;
    keep(shot, window, shot_name);
    desktop.click(toggle->center());
    EXPECT_TRUE(wait_until(
        [&] {
            shot = desktop.grab_all();
            return colour_box(shot, toggle->adjusted(-2, -2, 2, 2), after).width() >= 20;
        },
        REACT_BOUND_S))
        << query;
}

TEST(DesktopIslandMetrics, SwitchesFoundBySearchAreSavedInTheStoredOrder) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    json::Json enabled = json::Json::array();
    for (const std::string& id : pet::features::migration_baseline()) {
        enabled.push_back(id);
    }
    const std::filesystem::path config =
        data.config_home() / pet::app_folder_name() / "config.json";
    pet::testing::put_json(config, {{"feature_activation", {{"version", 1}, {"enabled", enabled}}},
                                    {"dynamic_island", {{"enabled", true}, {"show_info", true}}},
                                    {"island_metrics", json::Json::array({"gpu", "network"})}});
    PetProgram settings(desktop, data, {"--settings"});
    const std::optional<QRect> window =
        pet::testing::wait_for_window(desktop, SETTINGS_WINDOW_AT_LEAST, START_BOUND_S);
    ASSERT_TRUE(window) << settings.log_text();
    keep(pet::testing::settled_shot(desktop, *window, REACT_BOUND_S), *window,
         "island_metrics_opened.png");

    flip_found_switch(desktop, *window, "island_cpu", SWITCH_OFF, SWITCH_ON,
                      "island_metrics_cpu.png");
    flip_found_switch(desktop, *window, "island_network", SWITCH_ON, SWITCH_OFF,
                      "island_metrics_network.png");
    keep(desktop.grab_all(), *window, "island_metrics_flipped.png");

    // 保存并退出 heads the sidebar.
    desktop.click(QPoint(window->left() + 90, window->top() + 16 + 14));
    ASSERT_TRUE(settings.reap(REACT_BOUND_S).has_value()) << settings.log_text();
    const json::Json saved = pet::testing::get_json(config);
    EXPECT_EQ(saved["island_metrics"], json::Json::array({"gpu", "cpu"})) << saved.dump();
}

}  // namespace
}  // namespace pet::app
