// The X11 desktop probes against a real X server: an Xvfb of the test's own,
// with the test playing the window manager (it sets the EWMH properties a
// window manager would set).
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include "pet/platform/cursor_change_watch.h"
#include "pet/platform/x11_display.h"
#include "pet/platform/x11_probes.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/process_events_until.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pet::platform {
namespace {

// An Xvfb on a display number it picks itself; killed when the test ends,
// whatever the outcome.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("640x480x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server_.waitForStarted(60000)) {
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (!server_.canReadLine() && server_.state() == QProcess::Running &&
               waited.elapsed() < 60000) {
            server_.waitForReadyRead(1000);
        }
        number_ = QString::fromUtf8(server_.readLine()).trimmed().toStdString();
    }
    ~VirtualDisplay() {
        server_.kill();
        server_.waitForFinished(30000);
    }
    bool ok() const { return !number_.empty(); }
    std::string display() const { return ":" + number_; }

  private:
    QProcess server_;
    std::string number_;
};

void set_atom_list(Display* display, Window window, const char* property,
                   const std::vector<Atom>& atoms) {
    XChangeProperty(display, window, XInternAtom(display, property, False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

void set_active_window(Display* display, Window window) {
    XChangeProperty(display, DefaultRootWindow(display),
                    XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
}

template <typename Done>
bool wait_until(Done done) {
    return pet::testing::process_events_until(done, 60000);
}

PET_TEST_CHILD(x11_probes) {
    pet::testing::ChildApplication<QGuiApplication> app("x11_probes");
    Display* display = toolkit_x11_display();
    CHILD_CHECK(display);
    CHILD_CHECK(!foreground_is_fullscreen());  // no active window at all
    const Window root = DefaultRootWindow(display);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    Window game = XCreateSimpleWindow(display, root, 0, 0, 640, 480, 0, 0, 0);
    set_atom_list(display, game, "_NET_WM_STATE", {above, fullscreen});
    set_active_window(display, game);
    XSync(display, False);
    CHILD_CHECK(foreground_is_fullscreen());
    set_atom_list(display, game, "_NET_WM_STATE", {above});
    XSync(display, False);
    CHILD_CHECK(!foreground_is_fullscreen());
    // A full-screen window that is not the active one does not count.
    Window editor = XCreateSimpleWindow(display, root, 0, 0, 100, 100, 0, 0, 0);
    set_atom_list(display, game, "_NET_WM_STATE", {fullscreen});
    set_active_window(display, editor);
    XSync(display, False);
    CHILD_CHECK(!foreground_is_fullscreen());
    // The active window vanished before the window manager updated the
    // root: an answer, not a fatal X error.
    set_active_window(display, game);
    XDestroyWindow(display, game);
    XSync(display, False);
    CHILD_CHECK(!foreground_is_fullscreen());

    CHILD_CHECK(cursor_state() == CursorState::Showing);
    const std::unique_ptr<CursorChangeWatch> watch = watch_cursor_changes();
    CHILD_CHECK(watch);
    CHILD_CHECK(watch->changed());  // the first call always says so
    // A player hides the cursor with an empty one over its window.
    Window player = XCreateSimpleWindow(display, root, 0, 0, 640, 480, 0, 0, 0);
    const char empty_bits[1] = {0};
    Pixmap empty = XCreateBitmapFromData(display, player, empty_bits, 1, 1);
    XColor black{};
    Cursor invisible = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
    XDefineCursor(display, player, invisible);
    XMapRaised(display, player);
    XWarpPointer(display, None, player, 0, 0, 0, 0, 320, 240);
    XSync(display, False);
    CHILD_CHECK(wait_until([] { return cursor_state() == CursorState::Hidden; }));
    // The display said so, without anyone asking for the cursor's image.
    CHILD_CHECK(wait_until([&] { return watch->changed(); }));
    XUndefineCursor(display, player);
    XSync(display, False);
    CHILD_CHECK(wait_until([] { return cursor_state() == CursorState::Showing; }));
    return 0;
}

TEST(DesktopProbesTest, X11ProbesReadTheActiveFullscreenWindowAndAnEmptyCursor) {
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    auto child = testing::ChildProcess::start("x11_probes", {},
                                              {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + xvfb.display()});
    EXPECT_EQ(child.wait_for(180.0), 0) << child.stderr_text();
}

TEST(DesktopProbesTest, WithoutX11TheProbesNeverReport) {
    // The test main runs on the offscreen platform.
    EXPECT_EQ(toolkit_x11_display(), nullptr);
    EXPECT_FALSE(foreground_is_fullscreen());
    EXPECT_EQ(cursor_state(), CursorState::Unknown);
}

}  // namespace
}  // namespace pet::platform
