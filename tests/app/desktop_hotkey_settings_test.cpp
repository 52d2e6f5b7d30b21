// A hotkey recorded the way a user records one, with the pet running on a
// virtual desktop: the settings window is searched for the chat row, the
// row's recorder clicked and Ctrl+Shift+P pressed on the keyboard, the
// window saved and closed; config.json then holds the chord and the pet,
// after its reload, holds the grab, so another program is refused it.
// The screens along the way are kept as images.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/data_dir.h"
#include "tests/app/program_process.h"
#include "tests/app/settings_window_on_desktop.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

// Last: Xlib's macros would break the toolkit's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using namespace pet::app::testing;
using testing::wait_until;

constexpr double START_BOUND_S = 200.0;
constexpr double REACT_BOUND_S = 60.0;

bool near(QRgb pixel, const QColor& colour) {
    return !pet::testing::colour_differs(pixel, colour, 4);
}

// The box of the pixels in the search match's colour.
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

// The middle of the widest light field in the row's right half: the
// recorder, which is wider than the clear button beside it.
std::optional<QPoint> recorder_in(const QImage& shot, const QRect& row) {
    std::optional<QPoint> best;
    int best_width = 0;
    for (int y = row.top() + 4; y <= row.bottom() - 4; y += 2) {
        int run_left = -1;
        for (int x = row.center().x(); x <= row.right() + 1; ++x) {
            const bool light = x <= row.right() && qGray(shot.pixel(x, y)) > 240 &&
                               !near(shot.pixel(x, y), SEARCH_MATCH);
            if (light && run_left < 0) {
                run_left = x;
            } else if (!light && run_left >= 0) {
                if (x - run_left > best_width) {
                    best_width = x - run_left;
                    best = QPoint(run_left + best_width / 2, y);
                }
                run_left = -1;
            }
        }
    }
    return best_width >= 60 ? best : std::nullopt;
}

// Whether another client on the display can grab Ctrl+Shift+P.
bool others_can_grab_ctrl_shift_p(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        return true;
    }
    static bool refused = false;
    refused = false;
    XSync(x, False);
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        refused = refused || error->error_code == BadAccess;
        return 0;
    });
    XGrabKey(x, XKeysymToKeycode(x, XK_p), ControlMask | ShiftMask, DefaultRootWindow(x), True,
             GrabModeAsync, GrabModeAsync);
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    return !refused;
}

TEST(DesktopHotkeySettings, AChordRecordedInTheWindowIsSavedAndGrabbedByThePet) {
    pet::testing::TempDataDir data;
    // The pet stays where it starts, beside the window and out of its way.
    pet::testing::put_json(data_dir() / "config.json", {{"no_move", true}});
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    PetProgram pet(desktop, data);
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", START_BOUND_S)) << pet.log_text();
    ASSERT_TRUE(others_can_grab_ctrl_shift_p(desktop.display().name()));

    PetProgram settings(desktop, data, {"--settings"});
    std::optional<QRect> window;
    ASSERT_TRUE(
        wait_until([&] { return (window = settings_window(desktop)).has_value(); }, START_BOUND_S));
    pet::testing::settled_shot(desktop, *window, REACT_BOUND_S);
    QImage shot = desktop.grab_all();
    keep(shot, *window, "hotkey_settings_opened.png");

    // The search box under the save button; "hotkey_open" names the row.
    desktop.click(QPoint(window->left() + 100, window->top() + 16 + 28 + 3 + 16));
    for (const char* c = "hotkey"; *c; ++c) {
        desktop.key(static_cast<unsigned long>(*c));
    }
    desktop.press_keys({XK_Shift_L, XK_underscore});
    for (const char* c = "open"; *c; ++c) {
        desktop.key(static_cast<unsigned long>(*c));
    }
    std::optional<QRect> row;
    ASSERT_TRUE(wait_until(
        [&] {
            shot = desktop.grab_all();
            return (row = matched_row(shot, *window)).has_value();
        },
        REACT_BOUND_S));
    pet::testing::settled_shot(desktop, *window, REACT_BOUND_S);
    shot = desktop.grab_all();
    row = matched_row(shot, *window);
    ASSERT_TRUE(row);
    keep(shot, *window, "hotkey_settings_found.png");
    const std::optional<QPoint> recorder = recorder_in(shot, *row);
    ASSERT_TRUE(recorder) << "row " << row->x() << "," << row->y() << " " << row->width() << "x"
                          << row->height();

    desktop.click(*recorder);
    desktop.press_keys({XK_Control_L, XK_Shift_L, XK_p});
    pet::testing::settled_shot(desktop, *window, REACT_BOUND_S);
    keep(desktop.grab_all(), *window, "hotkey_settings_recorded.png");

    // 保存并退出 heads the sidebar.
    desktop.click(QPoint(window->left() + 90, window->top() + 16 + 14));
    ASSERT_TRUE(settings.reap(REACT_BOUND_S).has_value());
    const json::Json config = pet::testing::get_json(data_dir() / "config.json");
    EXPECT_EQ(config.value("hotkey_open_chat", ""), "Ctrl+Shift+P") << config.dump();

    EXPECT_TRUE(pet.wait_for_log("全局快捷键已生效：AI 对话=Ctrl+Shift+P", REACT_BOUND_S))
        << pet.log_text();
    EXPECT_FALSE(others_can_grab_ctrl_shift_p(desktop.display().name()));
    EXPECT_EQ(pet.terminate(30.0), 0);
}

}  // namespace
}  // namespace pet::app
