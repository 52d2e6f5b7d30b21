// A bubble beside the pet that speaks, seen as a user sees it: with two pets
// on the desktop, the start notice shows over one of them, and when that
// pet is dragged away with the mouse the bubble comes along.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "pet/base/data_dir.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/app/program_process.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::foreground_box;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using testing::wait_until;

// Start-up on a loaded machine: the notice waits for the pet's first frame.
constexpr double SHOW_BOUND_S = 200.0;
constexpr double QUIT_BOUND_S = 30.0;
// The default style's fill, "#fffaf0": nothing else on the desktop has it.
const QColor BUBBLE_FILL(0xff, 0xfa, 0xf0);

bool near(QColor c, QColor want) {
    return std::abs(c.red() - want.red()) <= 2 && std::abs(c.green() - want.green()) <= 2 &&
           std::abs(c.blue() - want.blue()) <= 2;
}

std::optional<QRect> fill_box(const QImage& grabbed) {
    const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
    std::optional<QRect> box;
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (near(shot.pixelColor(x, y), BUBBLE_FILL)) {
                box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    // A real bubble is a filled body, not a stray pixel of the pet.
    return count > 2000 ? box : std::nullopt;
}

// The pet right under the bubble's tail.
std::optional<QRect> pet_below(const QImage& shot, QRect bubble) {
    const QRect below = QRect(bubble.left() - 40, bubble.bottom() + 4, bubble.width() + 80, 500)
                            .intersected(QRect(QPoint(0, 0), shot.size()));
    return foreground_box(shot, VirtualDesktop::wallpaper_colour(), below);
}

// A point with a solid square of the pet's own pixels around it, nearest
// the box's centre: a press there takes the pet, not the desktop.
std::optional<QPoint> grip_point(const QImage& grabbed, QRect box) {
    const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
    const QColor wallpaper = VirtualDesktop::wallpaper_colour();
    auto solid = [&](QPoint at) {
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                if (!shot.rect().contains(p) || near(shot.pixelColor(p), wallpaper)) {
                    return false;
                }
            }
        }
        return true;
    };
    std::optional<QPoint> best;
    long best_distance = 0;
    for (int y = box.top() + 4; y <= box.bottom() - 4; y += 2) {
        for (int x = box.left() + 4; x <= box.right() - 4; x += 2) {
            const QPoint d = QPoint(x, y) - box.center();
            const long distance = long(d.x()) * d.x() + long(d.y()) * d.y();
            if ((!best || distance < best_distance) && solid({x, y})) {
                best = QPoint(x, y);
                best_distance = distance;
            }
        }
    }
    return best;
}

void save(const QImage& shot, const char* name) {
    shot.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

TEST(DesktopBubbleFollow, TheBubbleShowsBesideTheSpeakingPetAndFollowsItsDrag) {
    pet::testing::TempDataDir data;
    const fs::path dir = data_dir();
    // A damaged slot 0 is skipped and told about: the notice of the start.
    pet::testing::put_text(dir / "config-slot-0.json", "{\"version\": 2, \"settings\": [1, 2");
    // Two pets far apart on the floor.
    ASSERT_TRUE(write_profile_geometry(dir, 1, json::Json{{"rx", 0.3}, {"ry", 1.0}}).ok());
    ASSERT_TRUE(write_profile_geometry(dir, 2, json::Json{{"rx", 0.8}, {"ry", 1.0}}).ok());
    ASSERT_TRUE(save_active_set(dir, json::Json::array({0, 1, 2}), OnBroken::BackupOverwrite).ok());
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    PetProgram program(desktop, data);
    ASSERT_GT(program.pid(), 0);

    QImage before;
    std::optional<QRect> bubble;
    std::optional<QRect> pet;
    wait_until(
        [&] {
            before = desktop.grab();
            bubble = fill_box(before);
            pet = bubble ? pet_below(before, *bubble) : std::nullopt;
            return pet.has_value();
        },
        SHOW_BOUND_S);
    save(before, "desktop_bubble_follow_before.png");
    ASSERT_TRUE(bubble) << "no bubble on the screen\n" << program.log_text();
    ASSERT_TRUE(pet) << "no pet under the bubble";
    EXPECT_TRUE(pet->left() <= bubble->right() && bubble->left() <= pet->right())
        << "the bubble is not over the pet";

    // Up and to the side, slowly enough to be put down, not thrown; the
    // default settings have no drop gravity, so the pet stays there.
    const QPoint shift(-120, -160);
    std::optional<QPoint> grip = grip_point(before, *pet);
    ASSERT_TRUE(grip) << "the pet has no solid area to take it by";
    desktop.move_pointer(*grip);
    QThread::msleep(300);
    desktop.drag(*grip, *grip + shift, 30, 16);

    QImage after;
    std::optional<QRect> moved;
    const QPoint expected = bubble->center() + shift;
    const bool followed = wait_until(
        [&] {
            after = desktop.grab();
            moved = fill_box(after);
            return moved && (moved->center() - expected).manhattanLength() < 60;
        },
        5.0);
    save(after, "desktop_bubble_follow_after.png");
    ASSERT_TRUE(moved) << "the bubble went during the drag\n" << program.log_text();
    EXPECT_TRUE(followed) << "bubble before " << bubble->x() << "," << bubble->y() << ", after "
                          << moved->x() << "," << moved->y() << ", expected centre " << expected.x()
                          << "," << expected.y();
    const std::optional<QRect> carried = pet_below(after, *moved);
    ASSERT_TRUE(carried) << "no pet under the bubble after the drag";
    EXPECT_LT((carried->center() - (pet->center() + shift)).manhattanLength(), 80)
        << "the pet under the bubble is not the dragged one";

    const auto code = program.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace pet::app
