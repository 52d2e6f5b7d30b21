// The AI domain of the settings window as a user sees it on a virtual
// desktop: chosen with a real click it shows its sections (kept as images,
// light and dark, for a person to look at), and "temperature" typed with
// real keys into the search box brings the domain forward with its folded
// generation parameters open on the matched row.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QImage>
#include <QRect>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/coordination/feature_catalogue.h"
#include "tests/app/program_process.h"
#include "tests/app/settings_window_on_desktop.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using namespace pet::app::testing;
using testing::wait_until;

constexpr double SHOW_BOUND_S = 120.0;
constexpr double PAINT_BOUND_S = 30.0;
constexpr int AI_DOMAIN_INDEX = 6;

// Every feature module on, with the window's theme as given.
void write_config(const pet::testing::TempDataDir& data, const char* theme) {
    json::Json enabled = json::Json::array();
    for (const std::string& id : pet::features::migration_baseline()) {
        enabled.push_back(id);
    }
    data.write_file(std::filesystem::path("config") / pet::app_folder_name() / "config.json",
                    json::Json{{"feature_activation", {{"version", 1}, {"enabled", enabled}}},
                               {"context_menu_appearance", {{"theme", theme}}}}
                        .dump());
}

int list_top(const QRect& window) {
    return window.top() + 16 + 28 + 3 + 32 + 3;
}

QRect content_of(const QRect& window) {
    return QRect(window.left() + 230, window.top() + 10, window.width() - 250,
                 window.height() - 20);
}

// Opens the AI domain with a real click; the settled window after it.
QImage open_ai_domain(VirtualDesktop& desktop, const QRect& window, const char* image) {
    const QImage before = pet::testing::settled_shot(desktop, window, PAINT_BOUND_S);
    desktop.click(QPoint(window.left() + 90, list_top(window) + AI_DOMAIN_INDEX * 33 + 16));
    EXPECT_TRUE(wait_until(
        [&] {
            return pet::testing::changed_pixels(before, desktop.grab(), content_of(window)) > 500;
        },
        PAINT_BOUND_S));
    const QImage shot = pet::testing::settled_shot(desktop, window, PAINT_BOUND_S);
    keep(shot, window, image);
    return shot;
}

bool near(QRgb pixel, const QColor& colour) {
    return !pet::testing::colour_differs(pixel, colour, 4);
}

std::optional<QRect> matched_row(const QImage& shot, const QRect& within) {
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (near(shot.pixel(x, y), SEARCH_MATCH)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    if (box.width() < 200 || box.height() < 30) {
        return std::nullopt;
    }
    return box;
}

double mean_grey(const QImage& shot, const QRect& area) {
    double sum = 0.0;
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            sum += qGray(shot.pixel(x, y));
        }
    }
    return sum / ((area.height() / 3 + 1) * (area.width() / 3 + 1));
}

TEST(DesktopAiSettings, DomainShowsItsSectionsAndSearchOpensTheFoldedParameters) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    write_config(data, "light");
    PetProgram program(desktop, data, {"--settings"});
    const std::optional<QRect> window =
        pet::testing::wait_for_window(desktop, SETTINGS_WINDOW_AT_LEAST, SHOW_BOUND_S);
    ASSERT_TRUE(window) << program.log_text();

    const QImage ai = open_ai_domain(desktop, *window, "ai_settings_page_light.png");
    EXPECT_GT(mean_grey(ai, content_of(*window)), 180.0);
    // Nothing of the page is a stand-in: no row says it is missing.
    EXPECT_EQ(program.log_text().find("没有归属的分区"), std::string::npos) << program.log_text();

    // Another domain first, so that the search has to bring this one back.
    desktop.click(QPoint(window->left() + 90, list_top(*window) + 16));
    EXPECT_TRUE(wait_until(
        [&] { return pet::testing::changed_pixels(ai, desktop.grab(), content_of(*window)) > 500; },
        PAINT_BOUND_S));

    desktop.click(QPoint(window->left() + 100, window->top() + 16 + 28 + 3 + 16));
    for (const char* c = "temperature"; *c; ++c) {
        desktop.key(static_cast<unsigned long>(*c));
    }
    std::optional<QRect> row;
    QImage found;
    EXPECT_TRUE(wait_until(
        [&] {
            found = desktop.grab();
            return (row = matched_row(found, content_of(*window))).has_value();
        },
        PAINT_BOUND_S))
        << program.log_text();
    found = pet::testing::settled_shot(desktop, *window, PAINT_BOUND_S);
    keep(found, *window, "ai_settings_search_temperature.png");

    program.terminate(PAINT_BOUND_S);
}

TEST(DesktopAiSettings, DarkThemeDrawsThePageDark) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    write_config(data, "dark");
    PetProgram program(desktop, data, {"--settings"});
    const std::optional<QRect> window =
        pet::testing::wait_for_window(desktop, SETTINGS_WINDOW_AT_LEAST, SHOW_BOUND_S);
    ASSERT_TRUE(window) << program.log_text();

    const QImage ai = open_ai_domain(desktop, *window, "ai_settings_page_dark.png");
    EXPECT_LT(mean_grey(ai, content_of(*window)), 90.0);

    program.terminate(PAINT_BOUND_S);
}

}  // namespace
}  // namespace pet::app
