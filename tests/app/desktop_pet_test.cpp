// The real program on a virtual desktop with a compositing manager, seen and
// handled as a user would: the pet's pixels on a desktop that shows through
// around it, a drag with real pointer input, and the end on SIGTERM with no
// decoder child left behind.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>
#include <QPoint>
#include <QRect>

#include "tests/app/program_process.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::foreground_box;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using testing::wait_until;

// Start-up on a loaded machine, under a sanitizer too: the first pixel took
// over two minutes on a busy eight-core machine while every clip's first
// conversion ran.
constexpr double SHOW_BOUND_S = 170.0;
// A pet that stands still for a moment, once it shows; on a loaded machine
// under a sanitizer its walks run long.
constexpr double HOLD_BOUND_S = 120.0;
// The bounded quit steps of one pet add up to 14 s (memory hits 2 s, frame
// sequences 2 s, session writers 10 s); the rest of the quit is quick.
constexpr double QUIT_BOUND_S = 30.0;

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool is_pet_pixel(const QImage& shot, QPoint at) {
    return foreground_box(shot, VirtualDesktop::wallpaper_colour(), QRect(at, QSize(1, 1)))
        .has_value();
}

// A point of the pet deep inside its opaque pixels: the centre of the largest
// square of them (the one nearest the box's centre among equals), so that a
// press there still lands on the pet when its idle animation stirs.
std::optional<QPoint> deep_pet_point(const QImage& shot, QRect box) {
    const int w = box.width(), h = box.height();
    // Summed-area table of the pet's pixels inside the box.
    std::vector<int> sum(static_cast<std::size_t>((w + 1) * (h + 1)), 0);
    auto at = [&](int x, int y) -> int& { return sum[static_cast<std::size_t>(y * (w + 1) + x)]; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int own = is_pet_pixel(shot, box.topLeft() + QPoint(x, y)) ? 1 : 0;
            at(x + 1, y + 1) = own + at(x, y + 1) + at(x + 1, y) - at(x, y);
        }
    }
    // The middle of the full square of this side nearest the box's centre.
    auto square_of_side = [&](int side) -> std::optional<QPoint> {
        std::optional<QPoint> best;
        long best_distance = 0;
        for (int y = 0; y + side <= h; ++y) {
            for (int x = 0; x + side <= w; ++x) {
                if (at(x + side, y + side) - at(x, y + side) - at(x + side, y) + at(x, y) !=
                    side * side) {
                    continue;
                }
                const QPoint d = QPoint(x + side / 2, y + side / 2) - QPoint(w / 2, h / 2);
                const long distance = long(d.x()) * d.x() + long(d.y()) * d.y();
                if (!best || distance < best_distance) {
                    best = QPoint(x + side / 2, y + side / 2);
                    best_distance = distance;
                }
            }
        }
        return best;
    };
    // A full square of a side holds full squares of every smaller side.
    int low = 0, high = std::min(w, h);
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (square_of_side(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    if (low < 5) {
        return std::nullopt;
    }
    return box.topLeft() + *square_of_side(low);
}

bool about_equal(QRect a, QRect b) {
    constexpr int SLACK = 6;  // an idle pose breathes by a few pixels
    return std::abs(a.left() - b.left()) <= SLACK && std::abs(a.top() - b.top()) <= SLACK &&
           std::abs(a.right() - b.right()) <= SLACK && std::abs(a.bottom() - b.bottom()) <= SLACK;
}

// Where to take the pet by: a point deep inside its pixels while it stands
// still (two pictures 400 ms apart agree), with the pointer resting there
// for a moment as a hand does, so that the click-through poll has seen it
// over the pet before the button goes down, and the pet still under it.
struct Grip {
    QPoint point;
    QRect box;
    QImage shot;
};
std::optional<Grip> take_hold(VirtualDesktop& desktop, pid_t pid, double seconds) {
    std::optional<QRect> previous;
    std::optional<Grip> grip;
    wait_until(
        [&] {
            QImage shot = desktop.grab();
            const auto box = foreground_box(shot, VirtualDesktop::wallpaper_colour());
            const bool still = box && previous && about_equal(*box, *previous);
            previous = box;
            if (!still) {
                pause_ms(400);
                return false;
            }
            const auto point = deep_pet_point(shot, *box);
            if (!point) {
                return false;
            }
            desktop.move_pointer(*point);
            // A press is the pet's only once the overlay takes the pointer
            // there; before that it would fall through to the desktop.
            if (!wait_until([&] { return desktop.program_takes_input(pid) == true; }, 2.0)) {
                return false;
            }
            const QImage now = desktop.grab();
            const auto box_now = foreground_box(now, VirtualDesktop::wallpaper_colour());
            if (!box_now || !about_equal(*box_now, *box) || !is_pet_pixel(now, *point)) {
                return false;
            }
            grip = Grip{*point, *box, shot};
            return true;
        },
        seconds);
    return grip;
}

// Decoder children of this test's program: ffmpeg processes whose
// environment carries the program's data folder, wherever they were
// reparented to.
std::vector<pid_t> decoders_of(const pet::testing::TempDataDir& data) {
    const std::string mark = "XDG_CONFIG_HOME=" + data.config_home().string();
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string comm = pet::testing::read_file(entry.path() / "comm");
        if (comm.rfind("ffmpeg", 0) != 0 && comm.rfind("ffprobe", 0) != 0) {
            continue;
        }
        std::string environment = pet::testing::read_file(entry.path() / "environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        if (("\n" + environment).find("\n" + mark + "\n") != std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

bool process_gone(pid_t pid) {
    const std::string stat =
        pet::testing::read_file(fs::path("/proc") / std::to_string(pid) / "stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

TEST(DesktopPet, StandsOnTheDesktopFollowsADragAndEndsWithoutDecoders) {
    pet::testing::TempDataDir data;
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    PetProgram program(desktop, data);
    ASSERT_GT(program.pid(), 0);

    // The pet on the screen: its opaque pixels, and the wallpaper everywhere
    // else, also inside its box where its canvas is transparent.
    ASSERT_TRUE(pet::testing::wait_for_foreground(desktop, SHOW_BOUND_S))
        << "no pet pixel on the screen\n"
        << program.log_text();
    const auto grip = take_hold(desktop, program.pid(), HOLD_BOUND_S);
    ASSERT_TRUE(grip) << "the pet never stood still with an opaque area to take it by";
    const QRect box = grip->box;
    grip->shot.save(QString::fromStdString(pet::testing::artifact_path("desktop_pet_before.png")));
    const QRect screen = desktop.screen_rect();
    EXPECT_LT(box.width() * box.height(), screen.width() * screen.height() / 10)
        << "the overlay is not transparent around the pet";
    EXPECT_GE(box.width(), 40);
    EXPECT_GE(box.height(), 40);
    int wallpaper_inside = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            wallpaper_inside += is_pet_pixel(grip->shot, {x, y}) ? 0 : 1;
        }
    }
    EXPECT_GT(wallpaper_inside, box.width() * box.height() / 10)
        << "the pet's canvas hides the desktop inside its box";

    // A drag from the pet's own pixels to the left along its floor,
    // released there. A press can miss a pet that stirs off the point on a
    // loaded machine; a hand then takes hold again.
    auto pet_box = [&] {
        return foreground_box(desktop.grab(), VirtualDesktop::wallpaper_colour());
    };
    std::optional<Grip> held = grip;
    QPoint shift;
    bool carried = false;
    for (int attempt = 0; attempt < 5 && !carried; ++attempt) {
        if (attempt > 0) {
            held = take_hold(desktop, program.pid(), HOLD_BOUND_S);
            ASSERT_TRUE(held) << "the pet never stood still again";
        }
        shift = QPoint(-std::min(700, held->box.left() - 10), 0);
        ASSERT_GT(shift.manhattanLength(), 300) << "the pet stands too near the left edge";
        // Slow enough (under 500 px/s) to be put down, not thrown.
        carried = desktop.drag_carrying(held->point, held->point + shift, 150, 20, pet_box);
    }
    ASSERT_TRUE(carried) << "five presses on the pet did not take it along\n" << program.log_text();

    // The pet was put down where it was dropped: the default settings have
    // neither drag physics nor drop gravity, so it is neither thrown nor
    // falls. Its pose may change after the drop and it may start to walk, so
    // the box is compared loosely.
    const QPoint expected = held->box.center() + shift;
    std::optional<QRect> moved;
    QImage after;
    const bool arrived = wait_until(
        [&] {
            after = desktop.grab();
            moved = foreground_box(after, VirtualDesktop::wallpaper_colour());
            return moved && (moved->center() - expected).manhattanLength() < 200;
        },
        20.0);
    after.save(QString::fromStdString(pet::testing::artifact_path("desktop_pet_after_drag.png")));
    ASSERT_TRUE(moved) << "the pet vanished after the drag";
    EXPECT_TRUE(arrived) << "pet box before " << held->box.x() << "," << held->box.y() << " "
                         << held->box.width() << "x" << held->box.height() << ", after "
                         << moved->x() << "," << moved->y() << " " << moved->width() << "x"
                         << moved->height() << ", expected centre " << expected.x() << ","
                         << expected.y() << "\n"
                         << program.log_text();
    EXPECT_FALSE(moved->intersects(held->box)) << "the pet still stands where it was";

    // SIGTERM: the quit steps run to the end and no decoder outlives it.
    const std::vector<pid_t> children = program.descendants();
    const auto code = program.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code) << "the program did not end within " << QUIT_BOUND_S << " s";
    EXPECT_EQ(*code, 0);
    for (const pid_t child : children) {
        EXPECT_TRUE(wait_until([&] { return process_gone(child); }, 10.0))
            << "child " << child << " outlived the program";
    }
    EXPECT_TRUE(wait_until([&] { return decoders_of(data).empty(); }, 10.0))
        << "a decoder of the program is still running";
}

}  // namespace
}  // namespace pet::app
