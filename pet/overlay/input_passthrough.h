// Per-pixel click-through of a composite overlay window on X11 (and any
// system whose toolkit executes Qt::WindowTransparentForInput). The window
// covers the desktop; without this it would swallow every click meant for
// the desktop and the applications below. The controller decides whether
// the pixel under the cursor belongs to a pet and writes the answer only
// when it changes.
//
// The answer can change only when the pointer moves, a pet is repainted
// under it, a button is pressed or released, the user's switch flips or the
// window is shown. Where pointer motion can be watched, each of these asks
// for one evaluation within NORMAL_POLL_INTERVAL_MS and nothing runs while
// none happens; elsewhere the cursor is polled at the same steps.
//
// The state goes to two places, always both: the widget attribute stops the
// toolkit delivering events, the window flag is what the platform executes
// (an input shape), changed in place on the existing native window without
// recreating it. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QSocketNotifier>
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

    struct Options {
        // The global cursor position; QCursor::pos() when empty, read
        // again only when the pointer has moved.
        std::function<QPoint()> cursor_pos;
        // Whether a press of the window's own is in progress (a drag); the
        // window's own press state when empty.
        std::function<bool()> press_active;
        // Where pointer motion is learnt. Empty: the display's raw-motion
        // watch, unless cursor_pos is given. No watch: the cursor is polled.
        std::function<std::unique_ptr<platform::PointerMotionWatch>()> watch_motion;
    };

    // Without a motion watch: polls at once, every NORMAL_POLL_INTERVAL_MS
    // to begin with.
    InputPassthroughController(OverlayWindow& window, platform::NativeWindowApi& api,
                               Options options = {});
    ~InputPassthroughController() override;

    bool should_click_through(const QPoint& global_pos);
    void refresh();
    // Something that may change the answer happened: evaluate within
    // NORMAL_POLL_INTERVAL_MS, once for any number of such notices.
    void reevaluate() override;
    void note_repainted(const QRegion& local) override;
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
    bool event_driven() const { return motion_ != nullptr; }
    bool evaluation_pending() const { return evaluation_.isActive(); }
    // Evaluations run since construction.
    int evaluations() const { return evaluations_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watch_motion();
    void on_motion();
    void evaluate();
    void reconcile_after_show();
    bool cursor_inside_window(const QPoint& global_pos) const;
    QPoint cursor();
    bool press_active() const;

    OverlayWindow& window_;
    platform::NativeWindowApi& api_;
    Options options_;
    // Shown: events or the poll keep the answer in step.
    bool active_ = false;
    QTimer timer_;
    QTimer evaluation_;
    QElapsedTimer since_evaluation_;
    int evaluations_ = 0;
    // Only while shown: a watch nobody reads would pile up its events.
    std::unique_ptr<platform::PointerMotionWatch> motion_;
    std::unique_ptr<QSocketNotifier> motion_notifier_;
    std::optional<QPoint> still_cursor_;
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
