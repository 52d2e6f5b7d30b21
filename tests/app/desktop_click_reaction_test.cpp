// A click on the pet seen as a user sees it: with click lines switched on
// for the main pet, a real click on its pixels makes it answer with a line
// in a speech bubble beside it; the click sound goes to the effect player,
// which on a machine without audio stays quiet and says so once.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <optional>
#include <string>

#include "pet/base/data_dir.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double BOUND_S = 120.0;

const QRect FLOOR_RECT(0, 600, 1920, 480);
const QColor FLOOR_COLOUR(255, 0, 255);

template <typename Done>
bool wait_until(Done done, double seconds = BOUND_S) {
    return pet::testing::poll_until(done, seconds);
}

std::optional<QRect> pet_box(const VirtualDesktop& desktop) {
    std::optional<QRect> box;
    wait_until([&] {
        box = pet::testing::foreground_box(desktop.grab(), FLOOR_COLOUR, FLOOR_RECT);
        return box.has_value();
    });
    return box;
}

class DesktopClickReaction : public pet::testing::DataDirTest {};

TEST_F(DesktopClickReaction, AClickOnThePetShowsAClickLineInABubble) {
    // Lines only on click: no timed self-talk competes for the bubble. The
    // pet stands still: on a loaded machine a walking pet leaves the point
    // found on a screenshot before the click lands.
    pet::testing::put_json(data_dir() / "config.json", {{"no_move", true}});
    ASSERT_TRUE(write_profile_settings(data_dir(), 0,
                                       {{"click_show_self_talk", true},
                                        {"self_talk_enabled", false},
                                        {"self_talk_duration_seconds", 30},
                                        {"self_talk_texts", json::Json::array({"点我干嘛呀"})}})
                    .ok());
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    ASSERT_TRUE(floor->ok());

    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet_box(desktop)) << "no pet on screen\n" << pet.log_text();
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    ASSERT_FALSE(pet::testing::bubble_box(desktop.grab())) << "a bubble before any click";

    // A click that missed it (the floor had it) is tried again.
    std::optional<QRect> bubble;
    QImage shot;
    for (int attempt = 0; attempt < 5 && !bubble; ++attempt) {
        const std::optional<QPoint> on_pet =
            desktop.point_at_pet(pet.pid(), FLOOR_COLOUR, FLOOR_RECT, BOUND_S);
        ASSERT_TRUE(on_pet) << "the overlay never took input over the pet";
        desktop.click(*on_pet);
        wait_until(
            [&] {
                shot = desktop.grab();
                bubble = pet::testing::bubble_box(shot);
                return bubble.has_value();
            },
            10.0);
    }
    shot.save(
        QString::fromStdString(pet::testing::artifact_path("desktop_click_line.png").string()));
    ASSERT_TRUE(bubble) << "no click line after five clicks on the pet\n" << pet.log_text();
    const std::optional<QRect> pet_now = pet::testing::foreground_box(
        shot, FLOOR_COLOUR,
        QRect(bubble->left() - 300, bubble->bottom(), bubble->width() + 600,
              FLOOR_RECT.bottom() - bubble->bottom()));
    EXPECT_TRUE(pet_now) << "no pet below the bubble";

    const auto code = pet.terminate(30.0);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace pet::app
