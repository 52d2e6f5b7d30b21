// The passthrough on a real X server: Xvfb (with xcompmgr where the window
// is to be shown), the check in a child process on the xcb platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include "pet/overlay/compositor_gate.h"
#include "pet/overlay/input_passthrough.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/platform/compositor_presence.h"
#include "pet/platform/native_window_x11.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/x11_input_shape.h"
#include "tests/support/xvfb_display.h"

namespace pet::overlay {
namespace {

// Generous: a loaded two-core machine under a sanitizer.
constexpr double WAIT_SECONDS = 60.0;

template <typename Done>
bool wait_until(Done done) {
    return pet::testing::process_events_until(done, static_cast<int>(WAIT_SECONDS * 1000));
}

// Counts what reaches the platform; the X11 backend does the work.
struct CountingApi : platform::X11NativeWindowApi {
    int writes = 0;
    bool set_click_through(QWindow& window, bool enabled) override {
        ++writes;
        return X11NativeWindowApi::set_click_through(window, enabled);
    }
};

int fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

struct PressCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            ++presses;
        }
        return false;
    }
};

PET_TEST_CHILD(x11_passthrough) {
    pet::testing::ChildApplication<QApplication> app("x11_passthrough");
    Display* client = XOpenDisplay(nullptr);
    if (!client) {
        return fail("no display");
    }
    int shape_event = 0;
    int shape_error = 0;
    if (!XShapeQueryExtension(client, &shape_event, &shape_error)) {
        return fail("no shape extension");
    }

    // An ordinary window below the overlay, where clicks on air must land.
    const Window below =
        XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 1920, 1080, 0, 0, 0);
    XSelectInput(client, below, ButtonPressMask);
    XMapWindow(client, below);
    XSync(client, False);
    auto below_pressed = [&] {
        bool pressed = false;
        while (XPending(client)) {
            XEvent event;
            XNextEvent(client, &event);
            pressed |= event.type == ButtonPress && event.xbutton.window == below;
        }
        return pressed;
    };
    auto click_at = [&](int x, int y) {
        XTestFakeMotionEvent(client, 0, x, y, 0);
        XTestFakeButtonEvent(client, 1, True, 0);
        XTestFakeButtonEvent(client, 1, False, 0);
        XSync(client, False);
    };
    auto move_to = [&](int x, int y) {
        XTestFakeMotionEvent(client, 0, x, y, 0);
        XSync(client, False);
    };

    // The product's show path: the shell checks the compositor, shows its
    // window and gives it the native layer by itself.
    testing::TempDataDir dir;
    CountingApi api;
    OverlayShellOptions options;
    options.config_dir = dir.config_home();
    options.active_slots = {0};
    options.load_library = [](const std::string& id) {
        auto library = std::make_unique<testing::FakeClipLibrary>(id);
        library->add("idle", {testing::fake_body_image()});
        return library;
    };
    options.native_windows = &api;
    OverlayShell shell(std::move(options));
    ShellOverlayWindow& window = shell.topology().main_host()->overlay();
    PressCounter presses;
    window.installEventFilter(&presses);

    move_to(100, 100);
    shell.start();
    if (!wait_until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); })) {
        return fail("overlay never exposed");
    }
    sprite::PetSprite* sprite = shell.roster().main_sprite();
    sprite->bind_clip("idle");
    dynamic_cast<testing::FakeClipLibrary*>(shell.roster().library_of(sprite))
        ->clip("idle")
        ->show_frame(0);
    window.grab();  // the hit mask is the frame last painted
    const QPoint on_pet = window.mapToGlobal(sprite->rect().center());
    if (window.sprite_at(sprite->rect().center()) != sprite) {
        return fail("the pet's centre is no opaque pixel");
    }

    auto live_id = [&] { return static_cast<Window>(window.windowHandle()->winId()); };
    if (!wait_until([&] { return pet::testing::input_shape_rectangles(client, live_id()) == 0; })) {
        return fail("input shape not empty over a transparent pixel");
    }
    below_pressed();
    click_at(100, 100);
    if (!wait_until(below_pressed)) {
        return fail("a click on a transparent pixel did not reach the window below");
    }

    move_to(on_pet.x(), on_pet.y());
    if (!wait_until([&] { return pet::testing::input_shape_rectangles(client, live_id()) > 0; })) {
        return fail("input shape empty over the sprite");
    }
    click_at(on_pet.x(), on_pet.y());
    if (!wait_until([&] { return presses.presses > 0; })) {
        return fail("a click on the sprite did not reach the overlay");
    }
    if (below_pressed()) {
        return fail("a click on the sprite went through");
    }

    // Converged: polls with nothing changed write nothing. Over air, since
    // the clicked pet squashes under the pointer for a moment.
    move_to(100, 100);
    if (!wait_until([&] { return pet::testing::input_shape_rectangles(client, live_id()) == 0; })) {
        return fail("input shape not empty over air after the click");
    }
    auto* controller = dynamic_cast<InputPassthroughController*>(window.input_controller());
    if (!controller) {
        return fail("no controller");
    }
    const int before = api.writes;
    for (int i = 0; i < 100; ++i) {
        controller->refresh();
        QCoreApplication::processEvents();
    }
    if (api.writes != before) {
        return fail("an unchanged poll wrote to the platform");
    }
    XCloseDisplay(client);
    return 0;
}

PET_TEST_CHILD(x11_no_compositor) {
    pet::testing::ChildApplication<QApplication> app("x11_no_compositor");
    testing::CapturedLog log;
    testing::TempDataDir dir;
    QStringList notices;
    OverlayShellOptions options;
    options.config_dir = dir.config_home();
    options.active_slots = {0};
    options.load_library = [](const std::string& id) {
        auto library = std::make_unique<testing::FakeClipLibrary>(id);
        library->add("idle", {testing::fake_body_image()});
        return library;
    };
    options.show_bubble = [&notices](const QString& text, int) {
        notices << text;
        return false;
    };
    // The product's show path, with the desktop's own compositor check.
    OverlayShell shell(std::move(options));
    shell.start();
    QCoreApplication::processEvents();
    const QWidget& window = shell.topology().main_host()->overlay();
    if (window.isVisible() || (window.windowHandle() && window.windowHandle()->isVisible())) {
        return fail("the overlay was shown without a compositor");
    }
    if (notices != QStringList{QString::fromUtf8(COMPOSITOR_MISSING_NOTICE)}) {
        return fail("no notice");
    }
    if (log.matching("_NET_WM_CM_S0 无所有者", log::Level::Warning).empty()) {
        return fail("no log line");
    }
    return 0;
}

TEST(InputPassthroughX11, InputShapeFollowsThePixelAndClicksOnAirReachTheWindowBelow) {
    testing::XvfbDisplay x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    ASSERT_TRUE(x.start_compositor()) << "xcompmgr did not take the selection";

    auto child = testing::ChildProcess::start("x11_passthrough", {}, x11_child_env(x));
    EXPECT_EQ(child.wait_for(200.0), 0) << child.stderr_text();
}

TEST(InputPassthroughX11, WithoutACompositorTheOverlayStaysHiddenAndSaysWhy) {
    testing::XvfbDisplay x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    auto child = testing::ChildProcess::start("x11_no_compositor", {}, x11_child_env(x));
    EXPECT_EQ(child.wait_for(200.0), 0) << child.stderr_text();
}

}  // namespace
}  // namespace pet::overlay
