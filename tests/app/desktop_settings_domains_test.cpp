// The settings window with every feature module on, as a user sees it on a
// virtual desktop: the eleven domains down the sidebar (kept as an image
// for a person to look at), a domain chosen with a real click, and a
// search typed with real keys that brings its match's domain forward.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>
#include <QImage>
#include <QRect>
#include <QSize>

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

bool row_has_ink(const QImage& shot, int y, int left, int right) {
    for (int x = left; x <= right; ++x) {
        if (qGray(shot.pixel(x, y)) < 140) {
            return true;
        }
    }
    return false;
}

// Lines of text in a column: runs of rows with dark pixels.
int text_lines(const QImage& shot, QRect area) {
    int lines = 0;
    bool inside = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const bool ink = row_has_ink(shot, y, area.left(), area.right());
        lines += ink && !inside ? 1 : 0;
        inside = ink;
    }
    return lines;
}

QImage settled(const VirtualDesktop& desktop, QRect window) {
    return pet::testing::settled_shot(desktop, window, PAINT_BOUND_S);
}

TEST(DesktopSettingsDomains, EveryFeatureOnShowsElevenDomainsAndSearchBringsAMatchForward) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    json::Json enabled = json::Json::array();
    for (const std::string& id : pet::features::migration_baseline()) {
        enabled.push_back(id);
    }
    data.write_file(
        std::filesystem::path("config") / pet::app_folder_name() / "config.json",
        json::Json{{"feature_activation", {{"version", 1}, {"enabled", enabled}}}}.dump());
    PetProgram program(desktop, data, {"--settings"});

    const std::optional<QRect> window =
        pet::testing::wait_for_window(desktop, SETTINGS_WINDOW_AT_LEAST, SHOW_BOUND_S);
    ASSERT_TRUE(window) << program.log_text();
    const QImage before = settled(desktop, *window);
    before.copy(*window).save(
        QString::fromStdString(pet::testing::artifact_path("settings_domains.png").string()));

    // The sidebar list starts under the save button and the search box;
    // its items are 31 px high with 1 px around each. The labels' column
    // right of the icons holds one line of text per domain.
    const int list_top = window->top() + 16 + 28 + 3 + 32 + 3;
    const QRect labels(window->left() + 50, list_top, 120, 11 * 33 + 4);
    EXPECT_EQ(text_lines(before, labels), 11) << program.log_text();

    // The eighth domain, 自动化与联动, with a real click.
    const QRect page_head(window->left() + 230, window->top() + 10, 400, 60);
    desktop.click(QPoint(window->left() + 90, list_top + 7 * 33 + 16));
    QImage chosen;
    EXPECT_TRUE(wait_until(
        [&] {
            chosen = desktop.grab();
            return pet::testing::changed_pixels(before, chosen, page_head) > 50;
        },
        PAINT_BOUND_S));
    chosen = settled(desktop, *window);
    chosen.copy(*window).save(QString::fromStdString(
        pet::testing::artifact_path("settings_domains_automation.png").string()));

    // Typing "egg" in the search box brings the 菜单 domain forward.
    desktop.click(QPoint(window->left() + 100, window->top() + 16 + 28 + 3 + 16));
    for (unsigned long key : {'e', 'g', 'g'}) {
        desktop.key(key);
    }
    QImage found;
    EXPECT_TRUE(wait_until(
        [&] {
            found = desktop.grab();
            return pet::testing::changed_pixels(chosen, found, page_head) > 50;
        },
        PAINT_BOUND_S));
    found = settled(desktop, *window);
    found.copy(*window).save(QString::fromStdString(
        pet::testing::artifact_path("settings_domains_search.png").string()));

    program.terminate(PAINT_BOUND_S);
}

}  // namespace
}  // namespace pet::app
