#include "tests/support/virtual_desktop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Before Xlib: its Bool and None macros break GoogleTest's headers.
#include "tests/support/poll_until.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/x11_input_shape.h"

#include <QPainter>
#include <QRegularExpression>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pet::testing {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(double seconds) {
    return Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

unsigned long pixel_of(QColor colour) {
    // Xvfb's 24-bit TrueColor visual: 0xRRGGBB.
    return (static_cast<unsigned long>(colour.red()) << 16) |
           (static_cast<unsigned long>(colour.green()) << 8) |
           static_cast<unsigned long>(colour.blue());
}

// ppid of every live process.
std::map<pid_t, pid_t> parent_of_all() {
    std::map<pid_t, pid_t> parents;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // pid (comm) state ppid ...; comm may hold blanks and parentheses.
        const auto close = stat.rfind(')');
        char state = 0;
        long ppid = 0;
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && state != 'Z') {
            parents[static_cast<pid_t>(std::stol(name))] = static_cast<pid_t>(ppid);
        }
    }
    return parents;
}

// A window of another client may vanish between the tree and the reads.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// The viewable top-level windows, bottom to top, with their attributes.
struct ViewableChild {
    Window window;
    XWindowAttributes attributes;
};

std::vector<ViewableChild> viewable_root_children(Display* x) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<ViewableChild> found;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        return found;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            found.push_back({children[i], attributes});
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// A window property as Xlib hands it over: bytes for format 8, longs for
// format 32 (whatever the item size). Nothing when absent or of another
// format.
std::optional<std::vector<unsigned char>> read_property(Display* x, Window window, Atom property,
                                                        Atom type, long most, int want_format) {
    Atom actual = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<unsigned char>> value;
    if (XGetWindowProperty(x, window, property, 0, most, False, type, &actual, &format, &items,
                           &remaining, &data) == Success &&
        data && format == want_format) {
        const std::size_t item_size = format == 32 ? sizeof(long) : 1;
        value.emplace(data, data + items * item_size);
    }
    if (data) {
        XFree(data);
    }
    return value;
}

// The items of a format-32 property (cardinals, atoms), masked to 32 bits.
std::vector<unsigned long> property_longs(Display* x, Window window, Atom property, Atom type,
                                          long most) {
    std::vector<unsigned long> items;
    if (const auto bytes = read_property(x, window, property, type, most, 32)) {
        for (std::size_t at = 0; at + sizeof(long) <= bytes->size(); at += sizeof(long)) {
            unsigned long item = 0;
            std::memcpy(&item, bytes->data() + at, sizeof(long));
            items.push_back(item & 0xffffffffUL);
        }
    }
    return items;
}

std::optional<std::string> property_text(Display* x, Window window, Atom property, Atom type) {
    const auto bytes = read_property(x, window, property, type, 256, 8);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

// Every viewable top-level window of the process, bottom to top.
std::vector<Window> viewable_windows_of(Display* x, pid_t pid) {
    const Atom pid_atom = XInternAtom(x, "_NET_WM_PID", False);
    std::vector<Window> found;
    for (const ViewableChild& child : viewable_root_children(x)) {
        const auto owner = property_longs(x, child.window, pid_atom, XA_CARDINAL, 1);
        if (owner.size() == 1 && static_cast<pid_t>(owner.front()) == pid) {
            found.push_back(child.window);
        }
    }
    return found;
}

// The rectangles of the viewable children of the root whose _NET_WM_NAME
// is `title`.
std::vector<QRect> titled_windows(Display* x, const std::string& title) {
    const Atom name_atom = XInternAtom(x, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    std::vector<QRect> found;
    for (const ViewableChild& child : viewable_root_children(x)) {
        if (property_text(x, child.window, name_atom, utf8) == title) {
            const XWindowAttributes& a = child.attributes;
            found.emplace_back(a.x, a.y, a.width, a.height);
        }
    }
    return found;
}

// The topmost viewable child of the root whose _NET_WM_PID is `pid`.
Window topmost_window_of(Display* x, pid_t pid) {
    const std::vector<Window> windows = viewable_windows_of(x, pid);
    return windows.empty() ? None : windows.back();
}

}  // namespace

// --- VirtualDesktop ---------------------------------------------------------

QColor VirtualDesktop::wallpaper_colour() {
    // A blue no character of ours is drawn in, far from black (what a
    // translucent window shows without a compositor) and from white.
    return QColor(0x2a, 0x5d, 0x8f);
}

VirtualDesktop::VirtualDesktop(VirtualDesktopOptions options) {
    if (!display_.ok()) {
        return;
    }
    x_ = XOpenDisplay(display_.name().c_str());
    if (!x_) {
        return;
    }
    wallpaper_ = map_plain_window(screen_rect(), wallpaper_colour());
    if (!wallpaper_ || !wallpaper_->ok()) {
        return;
    }
    if (options.compositor && !display_.start_compositor()) {
        return;
    }
    // The compositor paints on its own time: the desktop is ready once the
    // screen shows the wallpaper.
    const auto deadline = deadline_after(60);
    while (foreground_box(grab(), wallpaper_colour())) {
        if (Clock::now() > deadline) {
            return;
        }
        pause_ms(50);
    }
    ok_ = true;
}

VirtualDesktop::~VirtualDesktop() {
    wallpaper_.reset();
    if (x_) {
        XCloseDisplay(x_);
    }
}

QRect VirtualDesktop::screen_rect() const {
    if (!x_) {
        return {};
    }
    const int screen = DefaultScreen(x_);
    return QRect(0, 0, DisplayWidth(x_, screen), DisplayHeight(x_, screen));
}

QImage VirtualDesktop::grab() const {
    QImage shot = grab_all();
    if (shot.isNull()) {
        return shot;
    }
    QPainter painter(&shot);
    for (const QRect& rect : windows_titled(RECOVERY_WINDOW_TITLE)) {
        painter.fillRect(rect, wallpaper_colour());
    }
    return shot;
}

std::vector<QRect> VirtualDesktop::windows_titled(const std::string& title) const {
    if (!x_) {
        return {};
    }
    XSync(x_, False);
    const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    std::vector<QRect> found = titled_windows(x_, title);
    XSync(x_, False);
    XSetErrorHandler(previous);
    return found;
}

bool VirtualDesktop::keyboard_focus_in(const std::string& title) const {
    if (!x_) {
        return false;
    }
    XSync(x_, False);
    const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x_, &focus, &revert);
    // Up to the child of the root that holds the focused window.
    const Window root_window = DefaultRootWindow(x_);
    while (focus != None && focus != PointerRoot && focus != root_window) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_, focus, &root, &parent, &children, &count)) {
            focus = None;
            break;
        }
        if (children) {
            XFree(children);
        }
        if (parent == root_window) {
            break;
        }
        focus = parent;
    }
    bool found = false;
    if (focus != None && focus != PointerRoot && focus != root_window) {
        const Atom name_atom = XInternAtom(x_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(x_, "UTF8_STRING", False);
        found = property_text(x_, focus, name_atom, utf8) == title;
    }
    XSync(x_, False);
    XSetErrorHandler(previous);
    return found;
}

std::string VirtualDesktop::stacking_report() const {
    if (!x_) {
        return {};
    }
    XSync(x_, False);
    const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    const Atom name_atom = XInternAtom(x_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(x_, "UTF8_STRING", False);
    std::ostringstream out;
    Window root = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int child_x = 0;
    int child_y = 0;
    unsigned buttons = 0;
    XQueryPointer(x_, DefaultRootWindow(x_), &root, &child, &root_x, &root_y, &child_x, &child_y,
                  &buttons);
    out << "pointer (" << root_x << "," << root_y << ") over 0x" << std::hex << child << std::dec
        << ", button mask " << buttons << "\n";
    std::vector<ViewableChild> children = viewable_root_children(x_);
    std::reverse(children.begin(), children.end());
    for (const ViewableChild& entry : children) {
        const XWindowAttributes& a = entry.attributes;
        int count = 0;
        int ordering = 0;
        XRectangle* rects = XShapeGetRectangles(x_, entry.window, ShapeInput, &count, &ordering);
        out << "  0x" << std::hex << entry.window << std::dec << " \""
            << property_text(x_, entry.window, name_atom, utf8).value_or("") << "\" " << a.width
            << "x" << a.height << "+" << a.x << "+" << a.y << " input:";
        for (int i = 0; i < count && i < 4; ++i) {
            out << " " << rects[i].width << "x" << rects[i].height << "+" << rects[i].x << "+"
                << rects[i].y;
        }
        out << (count == 0 ? " none" : "") << (count > 4 ? " ..." : "") << "\n";
        if (rects) {
            XFree(rects);
        }
    }
    XSync(x_, False);
    XSetErrorHandler(previous);
    return out.str();
}

void VirtualDesktop::key(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(x_, keysym);
    XTestFakeKeyEvent(x_, code, True, CurrentTime);
    XSync(x_, False);
    pause_ms(30);
    XTestFakeKeyEvent(x_, code, False, CurrentTime);
    XSync(x_, False);
}

QImage VirtualDesktop::grab_all() const {
    if (!x_) {
        return {};
    }
    const QRect rect = screen_rect();
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), 0, 0, static_cast<unsigned>(rect.width()),
                              static_cast<unsigned>(rect.height()), AllPlanes, ZPixmap);
    if (!image) {
        return {};
    }
    QImage out(rect.size(), QImage::Format_RGB32);
    const bool plain = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
                       image->green_mask == 0xff00 && image->blue_mask == 0xff &&
                       image->byte_order == LSBFirst;
    for (int y = 0; y < rect.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (plain) {
            std::memcpy(line, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                        static_cast<std::size_t>(rect.width()) * 4);
            for (int x = 0; x < rect.width(); ++x) {
                line[x] |= 0xff000000u;
            }
            continue;
        }
        for (int x = 0; x < rect.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            line[x] = qRgb(static_cast<int>((pixel & image->red_mask) >> 16),
                           static_cast<int>((pixel & image->green_mask) >> 8),
                           static_cast<int>(pixel & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return out;
}

namespace {

// Whether the program's largest viewable window (the overlay over the
// screen) has a non-empty input shape: a bubble above it is click-through
// and says nothing of the pet below.
std::optional<bool> overlay_takes_input(Display* x, pid_t pid) {
    if (!x) {
        return std::nullopt;
    }
    XSync(x, False);
    const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    Window largest = None;
    long largest_area = 0;
    for (Window window : viewable_windows_of(x, pid)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, window, &attributes)) {
            const long area = static_cast<long>(attributes.width) * attributes.height;
            if (area > largest_area) {
                largest = window;
                largest_area = area;
            }
        }
    }
    std::optional<bool> answer;
    if (largest != None) {
        answer = input_shape_rectangles(x, largest) > 0;
    }
    XSync(x, False);
    XSetErrorHandler(previous);
    return answer;
}

}  // namespace

std::optional<bool> VirtualDesktop::program_takes_input(pid_t pid) const {
    if (!x_) {
        return std::nullopt;
    }
    XSync(x_, False);
    const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    std::optional<bool> answer;
    if (const Window window = topmost_window_of(x_, pid); window != None) {
        answer = input_shape_rectangles(x_, window) > 0;
    }
    XSync(x_, False);
    XSetErrorHandler(previous);
    return answer;
}

std::optional<VirtualDesktop::WindowState> VirtualDesktop::program_window_state(pid_t pid) const {
    if (!x_) {
        return std::nullopt;
    }
    XSync(x_, False);
    const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    std::optional<WindowState> answer;
    Window largest = None;
    long largest_area = 0;
    QRect largest_rect;
    for (Window window : viewable_windows_of(x_, pid)) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(x_, window, &attributes)) {
            continue;
        }
        const long area = static_cast<long>(attributes.width) * attributes.height;
        if (area > largest_area) {
            largest = window;
            largest_area = area;
            largest_rect = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
        }
    }
    if (largest != None) {
        WindowState state;
        state.rect = largest_rect;
        const auto opacity = property_longs(
            x_, largest, XInternAtom(x_, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 1);
        if (opacity.size() == 1) {
            state.opacity = static_cast<double>(opacity.front()) / 0xffffffffUL;
        }
        const auto atoms =
            property_longs(x_, largest, XInternAtom(x_, "_NET_WM_STATE", False), XA_ATOM, 64);
        const Atom above = XInternAtom(x_, "_NET_WM_STATE_ABOVE", False);
        state.above = std::find(atoms.begin(), atoms.end(), above) != atoms.end();
        answer = state;
    }
    XSync(x_, False);
    XSetErrorHandler(previous);
    return answer;
}

void VirtualDesktop::move_pointer(QPoint global) {
    XTestFakeMotionEvent(x_, -1, global.x(), global.y(), CurrentTime);
    XSync(x_, False);
}

void VirtualDesktop::press(int button) {
    XTestFakeButtonEvent(x_, static_cast<unsigned>(button), True, CurrentTime);
    XSync(x_, False);
}

void VirtualDesktop::release(int button) {
    XTestFakeButtonEvent(x_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(x_, False);
}

void VirtualDesktop::press_keys(const std::vector<unsigned long>& keysyms) {
    for (unsigned long keysym : keysyms) {
        XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, keysym), True, CurrentTime);
        XSync(x_, False);
    }
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) {
        XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, *it), False, CurrentTime);
        XSync(x_, False);
    }
}

void VirtualDesktop::click(QPoint global, int button) {
    move_pointer(global);
    // The program polls the cursor to decide where input goes: give it a
    // moment at the new place, as a hand would.
    pause_ms(100);
    press(button);
    pause_ms(30);
    release(button);
}

void VirtualDesktop::drag(QPoint from, QPoint to, int steps, int step_ms) {
    move_pointer(from);
    pause_ms(100);
    press();
    pause_ms(step_ms);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        move_pointer(at);
        pause_ms(step_ms);
    }
    release();
}

bool VirtualDesktop::drag_carrying(QPoint from, QPoint to, int steps, int step_ms,
                                   const std::function<std::optional<QRect>()>& find_box) {
    move_pointer(from);
    pause_ms(100);
    press();
    // The box once the pet is held: a screenshot before the press took
    // long enough on a loaded machine for the walking pet to leave the
    // point.
    const std::optional<QRect> before = find_box();
    if (!before) {
        release();
        return false;
    }
    pause_ms(step_ms);
    steps = std::max(5, steps);
    const int probe = steps / 5;
    auto step = [&](int i) {
        move_pointer(from + (to - from) * i / steps);
        pause_ms(step_ms);
    };
    for (int i = 1; i <= probe; ++i) {
        step(i);
    }
    // Came along: the box moved at least half the pointer's way so far. A
    // loaded machine (a sanitizer, parallel desktops) paints late.
    auto came_along = [&](QPoint pointer_shift) {
        const auto deadline = deadline_after(10);
        for (;;) {
            if (const std::optional<QRect> now = find_box()) {
                const QPoint moved = now->center() - before->center();
                if (QPoint::dotProduct(moved, pointer_shift) * 2 >=
                    QPoint::dotProduct(pointer_shift, pointer_shift)) {
                    return true;
                }
            }
            if (Clock::now() >= deadline) {
                return false;
            }
            pause_ms(50);
        }
    };
    bool carried = came_along((to - from) * probe / steps);
    if (carried) {
        for (int i = probe + 1; i <= steps; ++i) {
            step(i);
        }
        // Checked again at the end: a pet that missed the press but walked
        // the same way by itself can pass the first check, never this one.
        carried = came_along(to - from);
    }
    release();
    return carried;
}

std::optional<QPoint> VirtualDesktop::point_at_pet(pid_t pid, QColor background, QRect within,
                                                   double seconds) {
    const auto deadline = deadline_after(seconds);
    for (;;) {
        const QImage shot = grab();
        const std::optional<QRect> box = foreground_box(shot, background, within);
        const std::optional<QPoint> point =
            box ? solid_point(shot, background, *box) : std::nullopt;
        if (point) {
            move_pointer(*point);
            const auto answered = deadline_after(2.0);
            while (overlay_takes_input(x_, pid) != true && Clock::now() < answered) {
                pause_ms(20);
            }
            if (overlay_takes_input(x_, pid) == true &&
                colour_differs(grab().pixel(*point), background)) {
                return point;
            }
        }
        if (Clock::now() > deadline) {
            return std::nullopt;
        }
        pause_ms(50);
    }
}

std::unique_ptr<VirtualDesktop::PlainWindow> VirtualDesktop::map_plain_window(QRect rect,
                                                                              QColor colour) {
    if (!display_.ok()) {
        return nullptr;
    }
    return std::make_unique<PlainWindow>(display_.name(), rect, colour);
}

VirtualDesktop::PlainWindow::PlainWindow(const std::string& display, QRect rect, QColor colour)
    : rect_(rect) {
    x_ = XOpenDisplay(display.c_str());
    if (!x_) {
        return;
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixel_of(colour);
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask;
    const Window window = XCreateWindow(
        x_, DefaultRootWindow(x_), rect.x(), rect.y(), static_cast<unsigned>(rect.width()),
        static_cast<unsigned>(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(x_, window);
    XSync(x_, False);
    window_ = window;
}

VirtualDesktop::PlainWindow::~PlainWindow() {
    if (x_) {
        if (window_) {
            XDestroyWindow(x_, window_);
        }
        XCloseDisplay(x_);
    }
}

void VirtualDesktop::PlainWindow::make_foreground(const std::string& title) {
    if (!x_ || !window_) {
        return;
    }
    const long owner = static_cast<long>(getpid());
    XChangeProperty(x_, window_, XInternAtom(x_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&owner), 1);
    XChangeProperty(x_, window_, XInternAtom(x_, "_NET_WM_NAME", False),
                    XInternAtom(x_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    const long active = static_cast<long>(window_);
    XChangeProperty(x_, DefaultRootWindow(x_), XInternAtom(x_, "_NET_ACTIVE_WINDOW", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&active),
                    1);
    XSync(x_, False);
}

void VirtualDesktop::PlainWindow::take_focus() {
    if (!x_ || !window_) {
        return;
    }
    XSetInputFocus(x_, window_, RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
}

int VirtualDesktop::PlainWindow::presses() {
    if (!x_) {
        return 0;
    }
    XSync(x_, False);
    while (XPending(x_) > 0) {
        XEvent event;
        XNextEvent(x_, &event);
        if (event.type == ButtonPress) {
            ++presses_;
        }
    }
    return presses_;
}

// --- pixels -----------------------------------------------------------------

bool colour_differs(QRgb pixel, const QColor& colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) > tolerance ||
           std::abs(qGreen(pixel) - colour.green()) > tolerance ||
           std::abs(qBlue(pixel) - colour.blue()) > tolerance;
}

std::optional<QPoint> solid_point(const QImage& shot, const QColor& background, const QRect& box) {
    constexpr int MARGIN = 6;
    std::optional<QPoint> best;
    long best_distance = 0;
    const QRect inner = box.adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN) & shot.rect();
    for (int y = inner.top(); y <= inner.bottom(); y += 2) {
        for (int x = inner.left(); x <= inner.right(); x += 2) {
            const QPoint d = QPoint(x, y) - box.center();
            const long distance =
                static_cast<long>(d.x()) * d.x() + static_cast<long>(d.y()) * d.y();
            if (best && distance >= best_distance) {
                continue;
            }
            bool solid = true;
            for (int dy = -MARGIN; dy <= MARGIN && solid; ++dy) {
                for (int dx = -MARGIN; dx <= MARGIN && solid; ++dx) {
                    solid = colour_differs(shot.pixel(x + dx, y + dy), background);
                }
            }
            if (solid) {
                best = QPoint(x, y);
                best_distance = distance;
            }
        }
    }
    return best;
}

std::optional<QRect> foreground_box(const QImage& shot, QColor background, QRect within) {
    QRect area = shot.rect();
    if (!within.isNull()) {
        area &= within;
    }
    // Wider than the rounding of a blend, narrower than any drawn colour.
    constexpr int TOLERANCE = 12;
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1,
        bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = line[x];
            if (colour_differs(pixel, background, TOLERANCE)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < left) {
        return std::nullopt;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<QRect> wait_for_foreground(const VirtualDesktop& desktop, double seconds,
                                         QRect within) {
    const auto deadline = deadline_after(seconds);
    for (;;) {
        const QImage shot = desktop.grab();
        if (shot.isNull()) {
            return std::nullopt;
        }
        if (auto box = foreground_box(shot, VirtualDesktop::wallpaper_colour(), within)) {
            return box;
        }
        if (Clock::now() > deadline) {
            return std::nullopt;
        }
        pause_ms(100);
    }
}

std::optional<QRect> wait_for_window(const VirtualDesktop& desktop, QSize at_least,
                                     double seconds) {
    const auto deadline = deadline_after(seconds);
    for (;;) {
        const std::optional<QRect> box = wait_for_foreground(desktop, 0.0);
        if (box && box->width() >= at_least.width() && box->height() >= at_least.height()) {
            return box;
        }
        if (Clock::now() > deadline) {
            return std::nullopt;
        }
        pause_ms(100);
    }
}

int changed_pixels(const QImage& a, const QImage& b, QRect area) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return changed;
}

QImage settled_shot(const VirtualDesktop& desktop, QRect area, double seconds) {
    const auto deadline = deadline_after(seconds);
    for (;;) {
        const QImage first = desktop.grab();
        pause_ms(300);
        QImage second = desktop.grab();
        if (!first.isNull() && !second.isNull() && changed_pixels(first, second, area) == 0) {
            return second;
        }
        if (Clock::now() > deadline) {
            return {};
        }
    }
}

QColor bubble_fill_colour() {
    return {0xff, 0xfa, 0xf0};
}

std::optional<QRect> bubble_box(const QImage& grabbed, QRect within) {
    const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
    QRect area = shot.rect();
    if (!within.isNull()) {
        area &= within;
    }
    const QColor fill = bubble_fill_colour();
    // A pet's light parts can have the fill's colour too, but only a
    // bubble's body has long runs of it; so many run pixels make a body.
    constexpr int BODY_RUN = 60;
    constexpr int BODY_PIXELS = 1000;
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1,
        bottom = area.top() - 1;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = area.left(); x <= area.right();) {
            int end = x;
            while (end <= area.right() && !colour_differs(line[end], fill, 2)) {
                ++end;
            }
            if (end - x >= BODY_RUN) {
                left = std::min(left, x);
                right = std::max(right, end - 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                count += end - x;
            }
            x = std::max(end, x + 1);
        }
    }
    if (count <= BODY_PIXELS) {
        return std::nullopt;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

fs::path artifact_path(std::string_view name) {
    const fs::path folder = fs::path(PET_TEST_ARTIFACT_DIR);
    std::error_code error;
    fs::create_directories(folder, error);
    return folder / std::string(name);
}

// --- the program ------------------------------------------------------------

std::optional<QRect> logged_pet_menu(const PetProgram& pet, int nth) {
    static const QRegularExpression line(
        QStringLiteral("右键菜单已显示 slot-\\d+ \\((-?\\d+),(-?\\d+) (\\d+)x(\\d+)\\)"));
    auto matches = line.globalMatch(QString::fromStdString(pet.log_text()));
    for (int i = 0; matches.hasNext(); ++i) {
        const auto match = matches.next();
        if (i == nth) {
            return QRect(match.captured(1).toInt(), match.captured(2).toInt(),
                         match.captured(3).toInt(), match.captured(4).toInt());
        }
    }
    return std::nullopt;
}

std::optional<QRect> right_click_pet_menu(VirtualDesktop& desktop, const PetProgram& pet,
                                          QColor background, QRect area, int nth, double seconds) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::optional<QPoint> on_pet =
            desktop.point_at_pet(pet.pid(), background, area, seconds);
        if (!on_pet) {
            return std::nullopt;
        }
        desktop.click(*on_pet, 3);
        if (poll_until([&] { return logged_pet_menu(pet, nth).has_value(); }, 5.0)) {
            return logged_pet_menu(pet, nth);
        }
    }
    return std::nullopt;
}

std::vector<pid_t> descendants_of(pid_t root) {
    const std::map<pid_t, pid_t> parents = parent_of_all();
    std::vector<pid_t> found;
    std::vector<pid_t> frontier{root};
    while (!frontier.empty()) {
        const pid_t parent = frontier.back();
        frontier.pop_back();
        for (const auto& [pid, ppid] : parents) {
            if (ppid == parent) {
                found.push_back(pid);
                frontier.push_back(pid);
            }
        }
    }
    return found;
}

fs::path PetProgram::program_file() {
    return fs::path(PET_TEST_PROGRAM_FILE);
}

PetProgram::PetProgram(const VirtualDesktop& desktop, const TempDataDir& data,
                       QStringList arguments,
                       std::vector<std::pair<std::string, std::string>> extra_env)
    : config_home_(data.config_home()) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            env[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    env.erase("WAYLAND_DISPLAY");
    env["DISPLAY"] = desktop.display().name();
    env["QT_QPA_PLATFORM"] = "xcb";
    // The private display has no session bus, and the developer's must not
    // be reached.
    env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
    env["XDG_CONFIG_HOME"] = data.config_home().string();
    env["XDG_CACHE_HOME"] = data.cache_home().string();
    for (const auto& [name, value] : extra_env) {
        env[name] = value;
    }
    std::vector<std::string> env_text;
    for (const auto& [name, value] : env) {
        env_text.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : env_text) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const std::string file = program_file().string();
    std::vector<std::string> args_text{file};
    for (const QString& argument : arguments) {
        args_text.push_back(argument.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& arg : args_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, file.c_str(), nullptr, &attributes, argv.data(), envp.data()) == 0) {
        pid_ = pid;
    }
    posix_spawnattr_destroy(&attributes);
}

PetProgram::~PetProgram() {
    if (pid_ > 0 && !exit_code_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool PetProgram::running() {
    if (pid_ <= 0 || exit_code_) {
        return false;
    }
    return !reap(0);
}

std::optional<int> PetProgram::reap(double seconds) {
    if (exit_code_) {
        return exit_code_;
    }
    const auto deadline = deadline_after(seconds);
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_code_;
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        pause_ms(10);
    }
}

fs::path PetProgram::log_path() const {
    const std::string name = "pet-" + std::to_string(pid_) + ".log";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(config_home_, error)) {
        if (entry.is_directory() && fs::exists(entry.path() / name)) {
            return entry.path() / name;
        }
    }
    return {};
}

std::string PetProgram::log_text() const {
    const fs::path path = log_path();
    return path.empty() ? std::string() : read_file(path);
}

bool PetProgram::wait_for_log(std::string_view needle, double seconds) const {
    const auto deadline = deadline_after(seconds);
    while (log_text().find(needle) == std::string::npos) {
        if (Clock::now() > deadline) {
            return false;
        }
        pause_ms(50);
    }
    return true;
}

std::vector<pid_t> PetProgram::descendants() const {
    return pid_ > 0 ? descendants_of(pid_) : std::vector<pid_t>{};
}

std::optional<int> PetProgram::terminate(double seconds, int signal) {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    if (!exit_code_) {
        ::kill(pid_, signal);
    }
    if (auto code = reap(seconds)) {
        return code;
    }
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    reap(10);
    return std::nullopt;
}

}  // namespace pet::testing
