// The real program on a virtual desktop, driven by real pointer events: a
// click on air reaches the window below the desktop-sized overlay, a click
// or a drag on the pet stays with the pet, and without a compositing
// manager nothing covers the desktop.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/poll_until.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

// Start-up under a sanitizer on a loaded two-core machine takes its time.
constexpr double BOUND_S = 120.0;

// Where no pet goes by itself (pets stand on the floor), and the floor band
// the pet stands on: both are mapped before the program, so the overlay
// lies above them.
const QRect AIR_RECT(100, 100, 400, 300);
const QColor AIR_COLOUR(40, 90, 200);
const QRect FLOOR_RECT(0, 600, 1920, 480);
const QColor FLOOR_COLOUR(255, 0, 255);

template <typename Done>
bool wait_until(Done done, double seconds = BOUND_S) {
    return pet::testing::poll_until(done, seconds);
}

// The pet on the floor band: its box, once a screenshot shows it.
std::optional<QRect> pet_box(const VirtualDesktop& desktop) {
    std::optional<QRect> box;
    wait_until([&] {
        box = pet::testing::foreground_box(desktop.grab(), FLOOR_COLOUR, FLOOR_RECT);
        return box.has_value();
    });
    return box;
}

class DesktopInput : public pet::testing::DataDirTest {};

TEST_F(DesktopInput, ClicksOnAirReachTheWindowBelowAndThePetKeepsItsOwn) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto air = desktop.map_plain_window(AIR_RECT, AIR_COLOUR);
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);

    PetProgram pet(desktop, data_);
    const std::optional<QRect> before = pet_box(desktop);
    ASSERT_TRUE(before) << "no pet on screen\n" << pet.log_text();
    desktop.grab().save(
        QString::fromStdString(pet::testing::artifact_path("desktop_input_start.png").string()));

    // Air: once the overlay lets the pointer through there, the click
    // lands on the window below it.
    desktop.move_pointer(AIR_RECT.center());
    ASSERT_TRUE(wait_until([&] { return desktop.program_takes_input(pet.pid()) == false; }))
        << "the overlay keeps taking input over a transparent pixel";
    desktop.click(AIR_RECT.center());
    ASSERT_TRUE(wait_until([&] { return air->presses() > 0; }))
        << "a click on air did not reach the window below";

    // The pet: the overlay takes the pointer over an opaque pixel, and the
    // floor below gets nothing of the click. The pet walks, so the point is
    // taken again when it left before the overlay answered.
    std::optional<QPoint> on_pet;
    auto point_at_pet = [&] {
        on_pet = desktop.point_at_pet(pet.pid(), FLOOR_COLOUR, FLOOR_RECT, BOUND_S);
        return on_pet.has_value();
    };
    // The pet walks and changes pose; a click can reach the floor when the
    // pixel under it turned transparent meanwhile. A click that never stays
    // with the pet in three tries is the fault.
    bool clicked_pet = false;
    for (int attempt = 0; attempt < 5 && !clicked_pet; ++attempt) {
        ASSERT_TRUE(point_at_pet()) << "the overlay never took input over the pet";
        const int before = floor->presses();
        desktop.click(*on_pet);
        clicked_pet = !wait_until([&] { return floor->presses() > before; }, 1.0);
    }
    ASSERT_TRUE(clicked_pet) << "five clicks on the pet went through to the window below";

    // A drag from the pet's pixels carries the pet along: the pet, not the
    // window below, had the press.
    // A press can miss a pet that walked off the point on a loaded
    // machine; a hand then takes hold again.
    std::optional<QRect> start;
    bool carried = false;
    int floor_presses = 0;
    int direction = -1;
    for (int attempt = 0; attempt < 5 && !carried; ++attempt) {
        // The box first: a screenshot takes long on a loaded machine, and
        // taken between finding the point and pressing it, it gave the
        // walking pet time to leave the point.
        start = pet_box(desktop);
        ASSERT_TRUE(start);
        ASSERT_TRUE(point_at_pet()) << "the overlay never took input over the pet";
        floor_presses = floor->presses();
        // Towards the wider side: the pet wanders, and a drag into the
        // screen's edge would stop short of the pointer.
        direction = on_pet->x() > FLOOR_RECT.center().x() ? -1 : 1;
        // 700 px in two seconds stays below the throw speed: the pet is put
        // down where it is let go.
        carried = desktop.drag_carrying(*on_pet, *on_pet + QPoint(700 * direction, 0), 100, 20,
                                        [&] { return pet_box(desktop); });
    }
    ASSERT_TRUE(carried) << "five presses on the pet did not take it along; the floor had "
                         << floor->presses() - floor_presses << " of the last press";
    std::optional<QRect> after;
    EXPECT_TRUE(wait_until(
        [&] {
            after = pet_box(desktop);
            return after && (after->center().x() - start->center().x()) * direction > 350;
        },
        10.0))
        << "the pet did not follow the drag: from " << start->center().x() << " to "
        << (after ? after->center().x() : -1) << ", direction " << direction;
    desktop.grab().save(
        QString::fromStdString(pet::testing::artifact_path("desktop_input_dragged.png").string()));
    EXPECT_EQ(floor->presses(), floor_presses)
        << "the drag that carried the pet reached the floor too";
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

TEST_F(DesktopInput, WithoutACompositorTheDesktopKeepsItsPixelsAndTheLogSaysWhy) {
    VirtualDesktop desktop({.compositor = false});
    ASSERT_TRUE(desktop.ok());
    auto below = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);

    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet.wait_for_log("未检测到合成管理器（_NET_WM_CM_S0 无所有者）", BOUND_S))
        << pet.log_text();
    // The refusal happens at the show; anything shown would be on screen
    // at once. Look a few times over a second or two all the same.
    for (int i = 0; i < 5; ++i) {
        const QImage shot = desktop.grab();
        shot.save(QString::fromStdString(
            pet::testing::artifact_path("desktop_no_compositor.png").string()));
        EXPECT_EQ(pet::testing::foreground_box(shot, VirtualDesktop::wallpaper_colour()),
                  std::optional<QRect>(FLOOR_RECT));
        EXPECT_EQ(pet::testing::foreground_box(shot, FLOOR_COLOUR, FLOOR_RECT), std::nullopt)
            << "something covers the window below the overlay";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(pet.running());
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

}  // namespace
}  // namespace pet::app
