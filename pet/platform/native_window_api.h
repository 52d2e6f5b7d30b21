// The one place where pet windows reach the desktop's window services
// directly: click-through of a whole native window, no-activate, topmost
// re-insertion, the "not a fullscreen application" mark, system-wide hotkeys
// and the desktop probes (the foreground fullscreen program, the cursor, the
// pointer's buttons). Callers hold a NativeWindowApi; the X11 backend does
// the real work, tests use a recording fake.
//
// Window ids are pointer-sized everywhere; none is narrowed to 32 bits.
#pragma once

#include <QtCore/qnamespace.h>
#include <QRect>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QWindow;

namespace pet::platform {

using NativeWindowId = std::uintptr_t;

// (busy, raw state): the system's own judgement that a fullscreen game or a
// presentation runs. Raw -1 where the system has no such state.
struct UserBusyState {
    bool busy = false;
    int raw = -1;
};

enum class CursorState { Showing, Hidden, Suppressed, Unknown };

// "SHOWING", "HIDDEN", "SUPPRESSED", "UNKNOWN" (for logs).
std::string_view cursor_state_name(CursorState state);

struct FullscreenProbe {
    bool hit = false;
    // Goes into the callers' log lines only.
    std::string detail;
};

class NativeWindowApi {
  public:
    virtual ~NativeWindowApi() = default;

    // The id of the native window as it is now: the toolkit recreates it on
    // some flag changes and shows, and a cached id would miss that.
    virtual NativeWindowId native_id(const QWindow& window) const = 0;

    // Whether the whole window lets input through (an empty input shape on
    // X11). A read of the toolkit's state, never a round trip to the server.
    virtual bool click_through(const QWindow& window) const = 0;
    // Writes only when the state differs; true only when it wrote.
    virtual bool set_click_through(QWindow& window, bool enabled) = 0;

    // A click never takes the keyboard focus from the application the user
    // types in. True only when it wrote.
    virtual bool set_no_activate(QWindow& window) = 0;
    // Back to the top of the stay-on-top band without activating, moving or
    // resizing; the call's success.
    virtual bool set_topmost(QWindow& window, bool on) = 0;
    // Marks a window covering a whole monitor as no fullscreen application,
    // so the taskbar keeps its place. False where the desktop has no mark.
    virtual bool set_non_rude(QWindow& window) = 0;

    // Whether the foreground window is a fullscreen application; from the
    // GUI thread.
    virtual FullscreenProbe foreground_fullscreen() = 0;
    virtual UserBusyState user_busy_state() = 0;
    // Whether the pointer's cursor is hidden (a game, a video player);
    // Unknown where the desktop cannot tell. From the GUI thread.
    virtual CursorState cursor_state() = 0;
    // The mouse buttons the window system holds down right now; nothing
    // where it cannot be asked. From the GUI thread.
    virtual std::optional<Qt::MouseButtons> pointer_buttons() = 0;

    // System-wide hotkeys: the pet windows never hold the keyboard focus,
    // so focus-bound shortcuts would never fire. False when another program
    // holds the combination (or the id was not registered).
    virtual bool register_hotkey(int hotkey_id, std::uint32_t modifiers, std::uint32_t key) = 0;
    virtual bool unregister_hotkey(int hotkey_id) = 0;
};

// The backend of the desktop the toolkit runs on, one per process; null
// where there is none to act on (the offscreen platform, a session without
// X11), so callers simply skip the native layer there.
NativeWindowApi* desktop_native_window_api();

// --- the fullscreen rule -------------------------------------------------------

// Left, top, right and bottom as the desktop reports them, compared as they
// are (no off-by-one conversion between inclusive and exclusive edges).
struct Edges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
Edges edges_of(const QRect& rect);

// A window covering its whole monitor counts when it has no caption, or when
// it stays on top: maximised windows keep their caption, fullscreen games
// and videos mostly have none, and engines that keep it set topmost.
bool fullscreen_geometry_hit(int left, int top, int right, int bottom, const Edges& monitor,
                             bool has_caption, bool topmost = false);

// Desktop and taskbar windows, compared exactly.
inline constexpr std::array<std::string_view, 5> FS_SKIP_CLASSES = {
    "Windows.UI.Core.CoreWindow", "Progman", "WorkerW", "Shell_TrayWnd", "Shell_SecondaryTrayWnd"};
// Screenshot overlays, compared in lower case.
inline constexpr std::array<std::string_view, 2> FS_SKIP_PROCS = {"pixpin.exe", "snipaste.exe"};
// The program's own executables, compared in lower case.
inline constexpr std::string_view OWN_PROCESS_PREFIX = "kyv-pet-";

// What the probe learnt of the foreground window.
struct ForegroundFacts {
    std::int64_t pid = 0;
    std::string process_name;
    std::string window_class;
    bool has_caption = false;
    bool topmost = false;
    bool tool_window = false;
    Edges frame;
    // Absent when the monitor could not be read.
    bool monitor_known = true;
    Edges monitor;
    UserBusyState busy;
};

// The probe's steps after the foreground window was read, in order: own
// process, screenshot tools, shell windows, tool windows, monitor, geometry,
// busy state.
FullscreenProbe fullscreen_verdict(const ForegroundFacts& facts, std::int64_t own_pid);

// --- the click-through cache -------------------------------------------------

// Skips the write of a whole-window click-through while nothing changed, and
// rewrites it every RECHECK_EVERY_N_REFRESHES refreshes to repair a change
// made by another party.
class ClickThroughCache {
  public:
    static constexpr int RECHECK_EVERY_N_REFRESHES = 100;

    // Counts a refresh; true when the decision must be written.
    bool must_write(bool decision, NativeWindowId id, bool mouse_through);
    void written(bool decision, NativeWindowId id, bool mouse_through);
    void forget();
    int refreshes_since_write() const { return refreshes_; }

  private:
    bool known_ = false;
    bool through_ = false;
    NativeWindowId id_ = 0;
    bool mouse_through_ = false;
    int refreshes_ = 0;
};

// Writes `decision` through the cache: no call at all while nothing changed.
// True when it wrote.
bool apply_click_through(NativeWindowApi& api, QWindow& window, ClickThroughCache& cache,
                         bool decision, bool mouse_through);

}  // namespace pet::platform
