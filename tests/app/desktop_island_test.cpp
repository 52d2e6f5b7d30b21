// The dynamic island as a user meets it on a virtual desktop: switched on
// in config.json, the capsule stands at the top right; dragged to the top
// edge it docks as a thin strip and the place is saved; the pointer on the
// strip slides the capsule out and leaving lets it slide back; after a
// restart it is docked where it was left. The screens are kept as images.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "tests/app/desktop_island_steps.h"
#include "tests/app/program_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using testing::wait_until;

constexpr double START_BOUND_S = 200.0;
constexpr double REACT_BOUND_S = 30.0;
// The bounded quit steps of a pet add up to 14 s.
constexpr double QUIT_BOUND_S = 30.0;

// The island once it has the given height.
std::optional<QRect> island_of_height(const VirtualDesktop& desktop, int height, double seconds) {
    std::optional<QRect> found;
    wait_until(
        [&] {
            found = island_rect(desktop);
            return found && found->height() == height;
        },
        seconds);
    return found && found->height() == height ? found : std::nullopt;
}

void keep(const VirtualDesktop& desktop, const QRect& around, const char* name) {
    const QImage shot = desktop.grab_all().copy(
        around.adjusted(-40, -20, 40, 40).intersected(desktop.screen_rect()));
    shot.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

json::Json island_group(const std::filesystem::path& config) {
    return pet::testing::get_json(config).value("dynamic_island", json::Json::object());
}

TEST(DesktopIsland, DockedAtTheTopItSlidesOutUnderThePointerAndStaysThereAfterARestart) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    const std::filesystem::path config =
        data.config_home() / pet::app_folder_name() / "config.json";
    pet::testing::put_json(config, {{"feature_activation", features_with_island()},
                                    {"no_move", true},
                                    {"dynamic_island", {{"enabled", true}}}});
    const QRect screen = desktop.screen_rect();

    std::optional<QRect> capsule;
    {
        PetProgram pet(desktop, data);
        capsule = island_of_height(desktop, 44, START_BOUND_S);
        ASSERT_TRUE(capsule) << pet.log_text();
        EXPECT_EQ(capsule->top(), screen.top() + 16);
        EXPECT_EQ(screen.right() - capsule->right(), 17);
        // Mapped before its first paint on a slow machine: painted within a
        // bound.
        EXPECT_TRUE(pet::testing::poll_until(
            [&] {
                return pet::testing::foreground_box(desktop.grab(),
                                                    VirtualDesktop::wallpaper_colour(),
                                                    capsule->adjusted(8, 8, -8, -8))
                    .has_value();
            },
            REACT_BOUND_S))
            << "the capsule was never painted";
        keep(desktop, *capsule, "island_desktop_capsule.png");

        // Dragged by its middle until its top is 5 px below the screen's.
        // A drag the program missed on a starved machine (nothing moved) is
        // tried again from where the capsule is.
        const QPoint to = capsule->center() + QPoint(-400, 5 - capsule->top());
        std::optional<QRect> strip;
        // What lay over the capsule at each press, for a drag that missed.
        std::string stacks;
        for (int attempt = 0; attempt < 3 && !strip; ++attempt) {
            // A drag taken after the wait for the strip ended docks it late.
            std::optional<QRect> now;
            wait_until(
                [&] {
                    now = island_rect(desktop);
                    return now && (now->height() == 44 || now->height() == 16);
                },
                REACT_BOUND_S);
            ASSERT_TRUE(now) << stacks << pet.log_text();
            if (now->height() == 16) {
                strip = now;
                break;
            }
            const std::string before = desktop.stacking_report();
            desktop.drag(now->center(), to + (now->center() - capsule->center()) -
                                            (now->topLeft() - capsule->topLeft()));
            strip = island_of_height(desktop, 16, 10.0);
            if (!strip) {
                stacks += "before drag " + std::to_string(attempt + 1) + ":\n" + before +
                          "after it:\n" + desktop.stacking_report();
                keep(
                    desktop, desktop.screen_rect(),
                    ("island_desktop_missed_drag_" + std::to_string(attempt + 1) + ".png").c_str());
            }
        }
        ASSERT_TRUE(strip) << "the island took none of three drags\n" << stacks << pet.log_text();
        EXPECT_EQ(strip->top(), screen.top());
        EXPECT_EQ(strip->left(), capsule->left() - 400);
        const json::Json saved = island_group(config);
        EXPECT_EQ(saved.value("dock_edge", ""), "top") << saved.dump();
        EXPECT_EQ(saved.value("x", -1), capsule->left() - 400) << saved.dump();
        EXPECT_EQ(saved.value("y", -1), 5) << saved.dump();
        desktop.move_pointer(QPoint(screen.center().x(), screen.bottom() - 300));
        keep(desktop, *strip, "island_desktop_strip.png");

        // The pointer on the strip slides the capsule out against the edge.
        desktop.move_pointer(strip->center());
        const auto peek = island_of_height(desktop, 44, REACT_BOUND_S);
        ASSERT_TRUE(peek) << pet.log_text();
        EXPECT_EQ(peek->top(), screen.top());
        keep(desktop, *peek, "island_desktop_peek.png");

        // Leaving it: the capsule waits about 800 ms, then slides back.
        desktop.move_pointer(QPoint(screen.center().x(), screen.bottom() - 300));
        const auto left_at = std::chrono::steady_clock::now();
        ASSERT_TRUE(island_of_height(desktop, 16, REACT_BOUND_S));
        EXPECT_GE(std::chrono::steady_clock::now() - left_at, std::chrono::milliseconds(700));
        const auto code = pet.terminate(QUIT_BOUND_S);
        ASSERT_TRUE(code) << "the program did not end within " << QUIT_BOUND_S << " s";
        EXPECT_EQ(*code, 0) << pet.log_text();
    }

    PetProgram again(desktop, data);
    const auto restored = island_of_height(desktop, 16, START_BOUND_S);
    ASSERT_TRUE(restored) << again.log_text();
    EXPECT_EQ(restored->top(), screen.top());
    EXPECT_EQ(restored->left(), capsule->left() - 400);
    keep(desktop, *restored, "island_desktop_restored.png");
    const auto code = again.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << again.log_text();
}

}  // namespace
}  // namespace pet::app
