// Per-pixel click-through of a composite overlay window on X11 (and any
// system whose toolkit executes Qt::WindowTransparentForInput). The window
// covers the desktop; without this it would swallow every click meant for
// the desktop and the applications below. A poll of the cursor decides
// whether the pixel under it belongs to a pet and writes the answer only
// when it changes.
//
// The state goes to two places, always both: the widget attribute stops the
// toolkit delivering events, the window flag is what the platform executes
// (an input shape), changed in place on the existing native window without
// recreating it. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "pet/overlay/overlay_seams.h"
#include "pet/platform/native_window_api.h"
#include "pet/platform/pointer_motion.h"

namespace pet::overlay {

class OverlayWindow;

// The user's whole-window switch wins over everything; a press in progress
// or a hidden window keeps input; outside the window's box input is kept;
// inside, the pixel decides.
bool passthrough_decision(bool mouse_through, bool press_active, bool visible, bool inside_bounds,
                          bool transparent_pixel);

class InputPassthroughController : public QObject, public WindowInputController {
    Q_OBJECT

  public:
    static constexpr int RECONCILE_DELAY_MS = 0;
    // The cursor inside the window's box: a pet may be under it any moment.
    static constexpr int NORMAL_POLL_INTERVAL_MS = 10;
    static constexpr int IDLE_POLL_INTERVAL_MS = 50;
    // A drag keeps input whatever the pixel, so the poll can rest.
    static constexpr int DRAG_POLL_INTERVAL_MS = 100;
    // While no motion is seen the last position read is used, but never
    // longer than this: a pointer warped by a program moves without motion.
    static constexpr int STILL_CURSOR_REUSE_MS = 100;

    struct Options {
        // The global cursor position; QCursor::pos() when empty, read
        // again only when the pointer has moved.
        std::function<QPoint()> cursor_pos;
        // Whether a press of the window's own is in progress (a drag); the
        // window's own press state when empty.
        std::function<bool()> press_active;
    };

    // Polls at once, every NORMAL_POLL_INTERVAL_MS to begin with.
    InputPassthroughController(OverlayWindow& window, platform::NativeWindowApi& api,
                               Options options = {});
    ~InputPassthroughController() override;

    bool should_click_through(const QPoint& global_pos);
    void refresh();
    // True when it wrote. `force` ignores every cache and replays in pairs.
    bool apply_through(bool enabled, bool force = false);

    // After a show: converges at once, then once more after the platform
    // has really shown (and on X11 recreated) the native window.
    void resume() override;
    // At a hide or close: no polling, no click-through unless the user's
    // whole-window switch is on.
    void pause() override;
    void set_drag_active(bool active);

    int poll_interval_ms() const { return timer_.interval(); }
    bool polling() const { return timer_.isActive(); }

  private:
    void reconcile_after_show();
    bool cursor_inside_window(const QPoint& global_pos) const;
    QPoint cursor();
    bool press_active() const;

    OverlayWindow& window_;
    platform::NativeWindowApi& api_;
    Options options_;
    QTimer timer_;
    // Only while polling: a watch nobody reads would pile up its events.
    std::unique_ptr<platform::PointerMotionWatch> motion_;
    std::optional<QPoint> still_cursor_;
    QElapsedTimer still_cursor_age_;
    std::optional<platform::NativeWindowId> applied_id_;
    std::optional<bool> applied_state_;
    bool drag_step_ = false;
};

// Gives the window its click-through controller (built at the first show)
// and the native properties every show applies again, since recreating the
// native window loses them.
void install_native_window_layer(OverlayWindow& window, platform::NativeWindowApi& api,
                                 InputPassthroughController::Options options = {});

}  // namespace pet::overlay
