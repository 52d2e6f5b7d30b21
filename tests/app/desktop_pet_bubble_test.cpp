// The pets' bubbles as a user sees them, with two pets standing still on a
// virtual desktop: a click makes the main pet say a line in a bubble beside
// it, and when that pet is dragged with the mouse the bubble comes along,
// during the drag and where the pet is put down; a notice carried by one pet
// moves, with its text, to the other pet when its carrier is closed.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "pet/base/data_dir.h"
#include "pet/coordination/settings_command_queue.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::bubble_box;
using pet::testing::foreground_box;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

// Start-up on a loaded machine: a bubble waits for its pet's first frame.
constexpr double SHOW_BOUND_S = 200.0;
constexpr double BOUND_S = 120.0;
constexpr double QUIT_BOUND_S = 30.0;

// The pets stand at these fractions of the screen's width; nothing makes
// them walk, so each stays in its own part of the screen.
// Away from the screen's edges, so that a bubble is laid out the same over
// either pet.
constexpr double LEFT_PET_RX = 0.15;
constexpr double RIGHT_PET_RX = 0.7;
const QRect LEFT_PART(0, 0, 960, 1080);
const QRect RIGHT_PART(960, 0, 960, 1080);

template <typename Done>
bool wait_until(Done done, double seconds) {
    return pet::testing::poll_until(done, seconds);
}

QColor wallpaper() {
    return VirtualDesktop::wallpaper_colour();
}

void save(const QImage& shot, const char* name) {
    shot.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

// Below a bubble's body: its tail, then the pet.
constexpr int TAIL = 16;

// The pet right under a bubble's tail, inside `part` of the screen.
std::optional<QRect> pet_below(const QImage& shot, QRect bubble, QRect part) {
    const QRect below =
        QRect(bubble.left() - 300, bubble.bottom() + TAIL, bubble.width() + 600, 1080) & part;
    return foreground_box(shot, wallpaper(), below);
}

// The bubble keeps to the pet's window, whose top is the standing pet's: a
// frame of a lower pose (68 px seen under load) shows the pet's top lower.
constexpr int MOST_ABOVE_SHOWN_TOP = 100;

// Beside the pet as its tail shows: over it and close above its top.
void expect_beside(QRect bubble, QRect pet) {
    EXPECT_TRUE(pet.left() <= bubble.right() && bubble.left() <= pet.right())
        << "the bubble " << bubble.left() << ".." << bubble.right() << " is not over the pet "
        << pet.left() << ".." << pet.right();
    EXPECT_LE(pet.top() - bubble.bottom(), MOST_ABOVE_SHOWN_TOP)
        << "the bubble is far above the pet";
}

std::string where(QRect box) {
    return std::to_string(box.x()) + "," + std::to_string(box.y()) + " " +
           std::to_string(box.width()) + "x" + std::to_string(box.height());
}

class DesktopPetBubble : public pet::testing::DataDirTest {
  protected:
    // Two pets at their places, standing still; `first` is the lower slot.
    void place_two_pets(int first, int second) {
        const fs::path dir = data_dir();
        pet::testing::put_json(dir / "config.json", {{"no_move", true}});
        ASSERT_TRUE(write_profile_geometry(dir, first, {{"rx", LEFT_PET_RX}, {"ry", 1.0}}).ok());
        ASSERT_TRUE(write_profile_geometry(dir, second, {{"rx", RIGHT_PET_RX}, {"ry", 1.0}}).ok());
    }

    static bool two_pets_stand(const QImage& shot) {
        return foreground_box(shot, wallpaper(), LEFT_PART) &&
               foreground_box(shot, wallpaper(), RIGHT_PART);
    }
};

TEST_F(DesktopPetBubble, TheBubbleShowsBesideThePetThatSpeaksAndFollowsItsDrag) {
    const fs::path dir = data_dir();
    place_two_pets(0, 1);
    // The main pet answers a click with a line that stays long enough for
    // any loaded machine to drag it; nothing else speaks.
    ASSERT_TRUE(write_profile_settings(dir, 0,
                                       {{"click_show_self_talk", true},
                                        {"self_talk_enabled", false},
                                        {"self_talk_duration_seconds", 300},
                                        {"self_talk_texts", json::Json::array({"跟着我走哦"})}})
                    .ok());
    ASSERT_TRUE(save_active_set(dir, json::Json::array({0, 1}), OnBroken::BackupOverwrite).ok());
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    PetProgram pet(desktop, data_);
    ASSERT_TRUE(wait_until([&] { return two_pets_stand(desktop.grab()); }, SHOW_BOUND_S))
        << "two pets never stood on the desktop\n"
        << pet.log_text();
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    ASSERT_FALSE(bubble_box(desktop.grab())) << "a bubble before any pet spoke";

    // A click that missed the pet as its pose changed is tried again.
    QImage before;
    std::optional<QRect> bubble;
    for (int attempt = 0; attempt < 5 && !bubble; ++attempt) {
        const std::optional<QPoint> on_pet =
            desktop.point_at_pet(pet.pid(), wallpaper(), LEFT_PART, BOUND_S);
        ASSERT_TRUE(on_pet) << "the overlay never took input over the main pet";
        desktop.click(*on_pet);
        wait_until(
            [&] {
                before = desktop.grab();
                bubble = bubble_box(before);
                return bubble.has_value();
            },
            10.0);
    }
    save(before, "desktop_bubble_before_drag.png");
    ASSERT_TRUE(bubble) << "no line after five clicks on the main pet\n" << pet.log_text();
    const std::optional<QRect> speaker = pet_below(before, *bubble, LEFT_PART);
    ASSERT_TRUE(speaker) << "no pet under the bubble at " << where(*bubble);
    expect_beside(*bubble, *speaker);
    const std::optional<QRect> other = foreground_box(before, wallpaper(), RIGHT_PART);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->left() <= bubble->right() && bubble->left() <= other->right())
        << "the bubble stands over the pet that did not speak";

    // Up and to the side, slower than a throw, so that the pet is put down
    // where it is let go. The bubble must come along while the pointer is
    // still on its way, and stand at the end before the button goes up.
    const QPoint shift(200, -280);
    QRect bubble_start = *bubble;
    QRect pet_start = *speaker;
    bool carried = false;
    for (int attempt = 0; attempt < 5 && !carried; ++attempt) {
        const QImage now = desktop.grab();
        const std::optional<QRect> bubble_now = bubble_box(now);
        ASSERT_TRUE(bubble_now) << "the bubble went before the drag";
        const std::optional<QRect> pet_now = pet_below(now, *bubble_now, LEFT_PART);
        ASSERT_TRUE(pet_now) << "no pet under the bubble before the drag";
        bubble_start = *bubble_now;
        pet_start = *pet_now;
        const QRect body(pet_now->left(), bubble_now->bottom() + TAIL, pet_now->width(),
                         pet_now->bottom() - bubble_now->bottom() - TAIL);
        const std::optional<QPoint> grip =
            desktop.point_at_pet(pet.pid(), wallpaper(), body, BOUND_S);
        ASSERT_TRUE(grip) << "the overlay never took input over the speaking pet";
        carried = desktop.drag_carrying(*grip, *grip + shift, 60, 20,
                                        [&] { return bubble_box(desktop.grab()); });
    }
    ASSERT_TRUE(carried) << "the bubble did not come along with the dragged pet\n"
                         << pet.log_text();

    QImage after;
    std::optional<QRect> moved;
    std::optional<QRect> carried_pet;
    const QPoint bubble_goal = bubble_start.center() + shift;
    const bool arrived = wait_until(
        [&] {
            after = desktop.grab();
            moved = bubble_box(after);
            carried_pet = moved ? pet_below(after, *moved, LEFT_PART) : std::nullopt;
            return carried_pet && (moved->center() - bubble_goal).manhattanLength() <= 40;
        },
        10.0);
    save(after, "desktop_bubble_after_drag.png");
    ASSERT_TRUE(moved) << "the bubble went when the pet was put down";
    EXPECT_TRUE(arrived) << "the bubble stands at " << where(*moved) << ", wanted around "
                         << bubble_goal.x() << "," << bubble_goal.y();
    ASSERT_TRUE(carried_pet) << "no pet under the bubble after the drag";
    EXPECT_LE((carried_pet->center() - (pet_start.center() + shift)).manhattanLength(), 60)
        << "the pet under the bubble is not the dragged one: " << where(*carried_pet);
    expect_beside(*moved, *carried_pet);
    EXPECT_EQ(moved->size(), bubble_start.size()) << "another bubble replaced the line";

    const auto code = pet.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(DesktopPetBubble, ANoticeMovesWithItsTextToTheOtherPetWhenItsCarrierCloses) {
    const fs::path dir = data_dir();
    // A damaged slot 0 is skipped and told about in a notice, which the
    // lowest pet left, slot 1, carries.
    pet::testing::put_text(dir / "config-slot-0.json", "{\"version\": 2, \"settings\": [1, 2");
    place_two_pets(1, 2);
    ASSERT_TRUE(save_active_set(dir, json::Json::array({0, 1, 2}), OnBroken::BackupOverwrite).ok());
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    PetProgram pet(desktop, data_);

    QImage before;
    std::optional<QRect> notice;
    // The notice's dwell runs from its first showing, while the second pet
    // may still wait for its first frame on a loaded machine.
    bool saw_notice = false;
    bool notice_gone = false;
    std::chrono::steady_clock::time_point first_seen;
    wait_until(
        [&] {
            before = desktop.grab();
            notice = bubble_box(before);
            if (notice && !saw_notice) {
                saw_notice = true;
                first_seen = std::chrono::steady_clock::now();
            } else if (!notice && saw_notice) {
                notice_gone = true;
            }
            return (notice && two_pets_stand(before)) || notice_gone;
        },
        SHOW_BOUND_S);
    ASSERT_TRUE(saw_notice) << "no notice was shown\n" << pet.log_text();
    if (!notice) {
        GTEST_SKIP() << "the notice came and went before both pets stood";
    }
    // Closed as the settings window closes a pet, at once: the notice
    // lasts only seconds.
    ASSERT_TRUE(command_queue::write_command(dir, command_queue::CMD_EXIT_SPAWNED_PETS, 1));
    save(before, "desktop_notice_carrier.png");
    const std::optional<QRect> carrier = pet_below(before, *notice, LEFT_PART);
    ASSERT_TRUE(carrier) << "the notice is not over the left pet: " << where(*notice);
    expect_beside(*notice, *carrier);

    const QRect carrier_area = carrier->adjusted(-10, -10, 10, 10);
    ASSERT_TRUE(wait_until(
        [&] { return !foreground_box(desktop.grab(), wallpaper(), carrier_area); }, BOUND_S))
        << "the carrier never closed\n"
        << pet.log_text();

    // The hand-over itself is told in the log with the time the notice has
    // left; only that much is there to be seen on the other pet.
    const std::string handed_line = "overlay: 提醒副本上屏 slot-2 剩余 ";
    std::optional<int> remaining_ms;
    wait_until(
        [&] {
            const std::string log = pet.log_text();
            const auto at = log.find(handed_line);
            if (at != std::string::npos) {
                remaining_ms = std::atoi(log.c_str() + at + handed_line.size());
            }
            return remaining_ms.has_value();
        },
        10.0);
    const double shown_for =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - first_seen).count();
    if (!remaining_ms && shown_for > 8.0) {
        GTEST_SKIP() << "the carrier closed " << shown_for
                     << " s after the notice showed, after its 9 s were nearly over";
    }
    ASSERT_TRUE(remaining_ms) << "the notice was not handed to the right pet\n" << pet.log_text();
    // A loaded machine grabs the screen in a second or more: a notice with
    // little time left may be gone before a grab sees it.
    if (*remaining_ms < 6000) {
        GTEST_SKIP() << "the notice reached the right pet with only " << *remaining_ms
                     << " ms left, too little to look at it on this machine";
    }

    QImage after;
    std::optional<QRect> moved;
    std::optional<QRect> heir;
    const bool handed_over = wait_until(
        [&] {
            after = desktop.grab();
            moved = bubble_box(after, RIGHT_PART);
            heir = moved ? pet_below(after, *moved, RIGHT_PART) : std::nullopt;
            return heir.has_value();
        },
        *remaining_ms / 1000.0);
    save(after, "desktop_notice_handed_over.png");
    ASSERT_TRUE(handed_over) << "the notice did not show over the right pet\n" << pet.log_text();
    expect_beside(*moved, *heir);
    // The same text, laid out alike on a pet of the same scale.
    EXPECT_EQ(moved->size(), notice->size()) << "another bubble than the notice: " << where(*moved);

    const auto code = pet.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace pet::app
