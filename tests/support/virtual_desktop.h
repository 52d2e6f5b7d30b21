// End-to-end tests of what a user sees and does: a virtual desktop (Xvfb,
// a compositing manager unless a test is about its absence, and a wallpaper
// of one known colour), real pointer input through XTEST, screenshots of
// the root window, and the real program file running on it.
//
// There is no window manager: stacking follows the order of mapping, so the
// wallpaper and a test's plain windows are mapped before the program starts
// and the program's windows lie above them.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "tests/support/xvfb_display.h"

// Xlib's connection type, without Xlib's macros in every test.
struct _XDisplay;

namespace pet::testing {

class TempDataDir;

// The title of the program's window that stands in for a tray.
inline constexpr char RECOVERY_WINDOW_TITLE[] = "桌宠恢复";

struct VirtualDesktopOptions {
    // xcompmgr on the display, as ./run.sh runs it.
    bool compositor = true;
};

class VirtualDesktop {
  public:
    explicit VirtualDesktop(VirtualDesktopOptions options = {});
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // The display, the compositor (when asked for) and the wallpaper are up.
    bool ok() const { return ok_; }
    const XvfbDisplay& display() const { return display_; }
    static QColor wallpaper_colour();
    QRect screen_rect() const;

    // The whole root window as a user sees it, with the program's recovery
    // window (which stands apart from the pets) painted over in the
    // wallpaper's colour, so that what a test finds on the desktop is pets.
    QImage grab() const;
    // The whole root window, recovery window included.
    QImage grab_all() const;
    // The rectangles of the viewable top-level windows titled `title`.
    std::vector<QRect> windows_titled(const std::string& title) const;
    // Whether the keyboard focus lies in the top-level window titled
    // `title`: keys typed now reach it, and nothing else.
    bool keyboard_focus_in(const std::string& title) const;
    // The viewable top-level windows from the top of the stack down, each
    // with its title, rectangle and input shape, and where the pointer is:
    // what a test tells when input went somewhere it did not expect.
    std::string stacking_report() const;
    // Whether the topmost viewable window of process `pid` takes pointer
    // input now (its input shape is not empty); nothing while it has no
    // such window. A click is only meant for the pet once this holds.
    std::optional<bool> program_takes_input(pid_t pid) const;

    // What the window manager reads from the program's largest viewable
    // window (the overlay covering the screen): _NET_WM_WINDOW_OPACITY as
    // a fraction (nothing while the property is absent, i.e. opaque) and
    // whether _NET_WM_STATE holds _NET_WM_STATE_ABOVE. Nothing while the
    // program has no viewable window.
    struct WindowState {
        std::optional<double> opacity;
        bool above = false;
        QRect rect;
    };
    std::optional<WindowState> program_window_state(pid_t pid) const;

    // XTEST input; each call reaches the server before it returns.
    void move_pointer(QPoint global);
    void press(int button = 1);
    void release(int button = 1);
    void click(QPoint global, int button = 1);
    // A press and release of the key of an X keysym (XK_Down, XK_Return).
    void key(unsigned long keysym);
    // A key combination as a hand types it: each X keysym pressed in
    // order, then released in reverse order.
    void press_keys(const std::vector<unsigned long>& keysyms);
    // Press at `from`, `steps` moves `step_ms` apart, release at `to`.
    void drag(QPoint from, QPoint to, int steps = 25, int step_ms = 16);
    // A drag of something that must come along, as a hand makes it: press
    // at `from`, take the first fifth of the way and hold still until
    // `find_box` shows the thing moved with the pointer. When it did not
    // (the press missed a pet that stirred off the point under a loaded
    // machine), let go there and answer false, so the caller takes hold
    // anew; otherwise finish the drag, hold still at `to` until the thing
    // shows there too, release and answer whether it did.
    bool drag_carrying(QPoint from, QPoint to, int steps, int step_ms,
                       const std::function<std::optional<QRect>()>& find_box);
    // A point on a pet of process `pid` that a press can take: a solid point
    // of what stands on `background` inside `within`, the pointer moved
    // there, the program taking input under it and the pixel still the
    // pet's. Pets walk and change pose, so it looks again until `seconds`
    // pass; nothing when no pet held still that long.
    std::optional<QPoint> point_at_pet(pid_t pid, QColor background, QRect within, double seconds);

    // An opaque window of its own colour on a connection of its own, so its
    // events are not mixed with anyone else's.
    class PlainWindow {
      public:
        PlainWindow(const std::string& display, QRect rect, QColor colour);
        ~PlainWindow();
        PlainWindow(const PlainWindow&) = delete;
        PlainWindow& operator=(const PlainWindow&) = delete;
        bool ok() const { return window_ != 0; }
        // Button presses received so far.
        int presses();
        // In front as a window manager would say it: the window names this
        // test process as its owner and carries `title`, and the root names
        // it the active window.
        void make_foreground(const std::string& title);
        // Takes the keyboard focus from the program's windows, as a click
        // on it would under a window manager (there is none here).
        void take_focus();
        QRect rect() const { return rect_; }

      private:
        _XDisplay* x_ = nullptr;
        unsigned long window_ = 0;
        QRect rect_;
        int presses_ = 0;
    };
    // Mapped now: above the wallpaper and what came before, below what
    // comes later.
    std::unique_ptr<PlainWindow> map_plain_window(QRect rect, QColor colour);

  private:
    XvfbDisplay display_;
    _XDisplay* x_ = nullptr;
    std::unique_ptr<PlainWindow> wallpaper_;
    bool ok_ = false;
};

// The bounding box of the pixels of `shot` (inside `within` when given)
// that differ from `background` by more than a small tolerance; nothing
// when none do.
std::optional<QRect> foreground_box(const QImage& shot, QColor background, QRect within = {});
// Whether `pixel` is told apart from `colour` in any channel by more than
// the blending of a translucent edge.
bool colour_differs(QRgb pixel, const QColor& colour, int tolerance = 24);
// The point of `box` nearest its centre whose whole neighbourhood differs
// from `background`: a pose change of the animation does not uncover it at
// once, so a click there lands on the pet.
std::optional<QPoint> solid_point(const QImage& shot, const QColor& background, const QRect& box);
// Polls the desktop until something stands on the wallpaper.
std::optional<QRect> wait_for_foreground(const VirtualDesktop& desktop, double seconds,
                                         QRect within = {});
// Polls the desktop until something at least `at_least` big stands on the
// wallpaper (a window the program opened) and gives its box.
std::optional<QRect> wait_for_window(const VirtualDesktop& desktop, QSize at_least, double seconds);
// How many pixels of the two images differ inside `area`.
int changed_pixels(const QImage& a, const QImage& b, QRect area);
// A shot once `area` looks the same in two grabs 300 ms apart (its paint
// has settled); a null image when it never did within `seconds`.
QImage settled_shot(const VirtualDesktop& desktop, QRect area, double seconds);

// The default bubble style's fill, "#fffaf0": nothing else on the desktop
// has it.
QColor bubble_fill_colour();
// The box of a bubble's filled body in `shot` (inside `within` when
// given), its tail left out; nothing unless a body is there, whatever
// light pixels a pet has.
std::optional<QRect> bubble_box(const QImage& shot, QRect within = {});

// Where a test leaves an image or file for a person to open:
// <build>/test-artifacts/<name>, the folder created.
std::filesystem::path artifact_path(std::string_view name);

// The real program file on a virtual desktop, with a test's data folders,
// the xcb platform and no session bus. It runs in a process group of its
// own, as a program started from a terminal does.
class PetProgram {
  public:
    PetProgram(const VirtualDesktop& desktop, const TempDataDir& data, QStringList arguments = {},
               std::vector<std::pair<std::string, std::string>> extra_env = {});
    // A program still running is killed outright and reaped.
    ~PetProgram();
    PetProgram(const PetProgram&) = delete;
    PetProgram& operator=(const PetProgram&) = delete;

    static std::filesystem::path program_file();

    pid_t pid() const { return pid_; }
    bool running();
    // pet-<pid>.log in the program's data folder; empty before it exists.
    std::filesystem::path log_path() const;
    std::string log_text() const;
    bool wait_for_log(std::string_view needle, double seconds) const;
    // Every live process below the program.
    std::vector<pid_t> descendants() const;
    // SIGTERM (or `signal`), then up to `seconds`: the exit code (128 + the
    // signal when a signal ended it), or nothing when it did not end in
    // time, in which case it is killed.
    std::optional<int> terminate(double seconds, int signal = 15);
    // Up to `seconds` for the program to end by itself: its exit code as
    // terminate gives it, or nothing while it still runs.
    std::optional<int> reap(double seconds);

  private:
    std::filesystem::path config_home_;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

// The rectangle of the n-th pet menu the program logged as shown.
std::optional<QRect> logged_pet_menu(const PetProgram& pet, int nth = 0);
// Right-clicks the pet (found against `background` within `area`) until
// the n-th menu is logged, up to five times, since a walking pet may leave
// the point before the click lands: that menu's rectangle, or nothing.
std::optional<QRect> right_click_pet_menu(VirtualDesktop& desktop, const PetProgram& pet,
                                          QColor background, QRect area, int nth, double seconds);

// Every live process below `root` (children, their children, …).
std::vector<pid_t> descendants_of(pid_t root);

}  // namespace pet::testing
