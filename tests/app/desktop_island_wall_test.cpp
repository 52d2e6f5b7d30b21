// The island as a wall for the pets, as a user meets it on a virtual
// desktop: the capsule dragged onto a pet that stands still pushes the pet
// out from under it; with the island's collision switched off the pet stays
// where it was, behind the island. The pet is measured with the capsule's
// pixels left out, the island is then hidden through config.json, and the
// screens are kept as images.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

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
// Below the island's first place at the top of the screen.
constexpr int ISLAND_BAND_PX = 120;

// The pet once it stands still: its box's middle stays within 2 px for
// half a second (an idle clip stirs a few pixels). Pixels under `hidden`
// (the capsule) are not looked at.
std::optional<QRect> resting_pet(const VirtualDesktop& desktop, std::optional<QRect> hidden = {}) {
    const QRect screen = desktop.screen_rect();
    const QRect below = screen.adjusted(0, ISLAND_BAND_PX, 0, 0);
    std::optional<QRect> first;
    auto since = std::chrono::steady_clock::now();
    std::optional<QRect> found;
    wait_until(
        [&] {
            QImage shot = desktop.grab();
            if (hidden) {
                QPainter(&shot).fillRect(*hidden, VirtualDesktop::wallpaper_colour());
            }
            const auto now =
                pet::testing::foreground_box(shot, VirtualDesktop::wallpaper_colour(), below);
            const auto at = std::chrono::steady_clock::now();
            if (!now || !first || (now->center() - first->center()).manhattanLength() > 2) {
                first = now;
                since = at;
                return false;
            }
            if (at - since < std::chrono::milliseconds(500)) {
                return false;
            }
            found = now;
            return true;
        },
        REACT_BOUND_S);
    return found;
}

void keep(const VirtualDesktop& desktop, const char* name) {
    desktop.grab_all().save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

struct WallRun {
    QRect pet_before;
    QRect dropped;
    // Beside the dropped capsule, and then with the island hidden.
    QRect pet_beside;
    QRect pet_after;
};

// Starts the pet with the island on, drags the capsule's middle onto the
// pet's, then hides the island through the file and looks at the pet.
void drag_island_onto_pet(bool collision, const std::string& prefix, WallRun& run) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    const std::filesystem::path config =
        data.config_home() / pet::app_folder_name() / "config.json";
    json::Json settings = {
        {"feature_activation", features_with_island()},
        {"no_move", true},
        {"dynamic_island",
         {{"enabled", true}, {"edge_dock", false}, {"collision_enabled", collision}}}};
    pet::testing::put_json(config, settings);

    PetProgram pet(desktop, data);
    std::optional<QRect> capsule;
    ASSERT_TRUE(wait_until(
        [&] {
            capsule = island_rect(desktop);
            return capsule && capsule->height() == 44;
        },
        START_BOUND_S))
        << pet.log_text();
    const auto before = resting_pet(desktop);
    ASSERT_TRUE(before) << "the pet never stood still\n" << pet.log_text();
    run.pet_before = *before;
    keep(desktop, (prefix + "_before.png").c_str());

    // Slowly enough for the wall to follow the capsule across the pet.
    desktop.drag(capsule->center(), before->center(), 40, 25);
    std::optional<QRect> dropped;
    ASSERT_TRUE(wait_until(
        [&] {
            dropped = island_rect(desktop);
            return dropped && dropped->height() == 44 && dropped->contains(before->center());
        },
        REACT_BOUND_S))
        << "the capsule did not land on the pet\n"
        << pet.log_text();
    run.dropped = *dropped;
    const auto beside = resting_pet(desktop, dropped);
    ASSERT_TRUE(beside) << pet.log_text();
    run.pet_beside = *beside;
    keep(desktop, (prefix + "_dropped.png").c_str());

    settings["dynamic_island"]["enabled"] = false;
    pet::testing::put_json(config, settings);
    ASSERT_TRUE(wait_until([&] { return !island_rect(desktop); }, REACT_BOUND_S))
        << "the island stayed after config.json switched it off\n"
        << pet.log_text();
    const auto after = resting_pet(desktop);
    ASSERT_TRUE(after) << pet.log_text();
    run.pet_after = *after;
    keep(desktop, (prefix + "_after.png").c_str());
}

TEST(DesktopIslandWall, TheCapsuleDraggedOntoAPetPushesItOut) {
    WallRun run;
    ASSERT_NO_FATAL_FAILURE(drag_island_onto_pet(true, "island_wall_on", run));
    EXPECT_FALSE(run.dropped.contains(run.pet_beside.center()))
        << "pet " << run.pet_beside.x() << "," << run.pet_beside.y() << " capsule "
        << run.dropped.x() << "," << run.dropped.y();
    EXPECT_GE((run.pet_beside.center() - run.pet_before.center()).manhattanLength(), 10);
}

TEST(DesktopIslandWall, WithoutTheIslandsCollisionThePetStaysBehindIt) {
    WallRun run;
    ASSERT_NO_FATAL_FAILURE(drag_island_onto_pet(false, "island_wall_off", run));
    // It stays behind the capsule.
    // Its clip may grow a thought bubble above it: only across is measured.
    EXPECT_TRUE(run.pet_beside.center().x() >= run.dropped.left() &&
                run.pet_beside.center().x() <= run.dropped.right())
        << "pet " << run.pet_beside.x() << "," << run.pet_beside.y() << " capsule "
        << run.dropped.x() << "," << run.dropped.y();
    // Still standing where it stood (its clip may have grown a thought
    // bubble since).
    EXPECT_TRUE(run.pet_after.contains(run.pet_before.center()));
}

}  // namespace
}  // namespace pet::app
