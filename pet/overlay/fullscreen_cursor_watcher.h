// Polls, on the GUI thread, whether a full-screen program is in front (once a
// second; the shell then hides the composite windows) and whether the cursor
// is hidden (a hidden cursor for 0.2 s makes the pets click-through).
//
// The cursor is asked for twenty times a second, unless the display says
// when another cursor is shown (a change watch): then it is asked at each
// change, and every 50 ms only while it is hidden. The answer can change
// only with the cursor on display, so a shown cursor resting on screen
// costs nothing.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QTimer>

#include "pet/platform/cursor_change_watch.h"
#include "pet/platform/native_window_api.h"

class QSocketNotifier;

namespace pet::overlay {

class OverlayVisibilityGate;

inline constexpr int FULLSCREEN_POLL_MS = 1000;
inline constexpr int CURSOR_POLL_MS = 50;
inline constexpr double CURSOR_HIDDEN_DEBOUNCE_S = 0.2;

class FullscreenCursorWatcher : public QObject {
    Q_OBJECT
  public:
    using FullscreenProbe = std::function<bool()>;
    using CursorProbe = std::function<platform::CursorState()>;
    using Clock = std::function<double()>;

    // Empty probes and clock take the desktop's probes and the monotonic
    // clock; a null gate takes the process-wide one. The desktop's cursor
    // probe comes with the display's change watch where there is one.
    // Starts no timer.
    explicit FullscreenCursorWatcher(QObject* parent = nullptr,
                                     FullscreenProbe fullscreen_probe = {},
                                     CursorProbe cursor_probe = {}, Clock clock = {},
                                     OverlayVisibilityGate* gate = nullptr);
    ~FullscreenCursorWatcher() override;

    void set_fullscreen_enabled(bool on);
    void set_cursor_enabled(bool on);
    void on_overlay_visibility_changed();
    // The quit step: both timers stop and the gate forgets this watcher.
    void stop();

    // Asks on changes from now on instead of on the timer; null goes back
    // to the timer.
    void use_change_watch(std::unique_ptr<platform::CursorChangeWatch> watch);

    bool fullscreen_polling() const { return fullscreen_timer_.isActive(); }
    // Whether the cursor is being watched: polled, or followed by changes.
    bool cursor_polling() const;
    // Whether the 50 ms timer runs.
    bool cursor_timer_running() const { return cursor_timer_.isActive(); }

    // The polls the timers run; public so that tests drive them with a
    // fake clock instead of waiting.
    void poll_fullscreen();
    void poll_cursor();

  signals:
    void fullscreen_changed(bool fullscreen);
    // Only Hidden or Showing; repeated on every poll while it holds, so the
    // consumer must ignore an unchanged state.
    void cursor_visibility_changed(pet::platform::CursorState state);

  private:
    void apply_cursor_timer_rule();
    bool cursor_watch_wanted() const;
    void on_cursor_notice();

    Clock clock_;
    FullscreenProbe fullscreen_probe_;
    CursorProbe cursor_probe_;
    OverlayVisibilityGate* gate_;
    int gate_subscription_ = 0;
    bool fullscreen_enabled_ = false;
    bool cursor_enabled_ = false;
    bool last_fullscreen_ = false;
    bool hidden_spell_open_ = false;
    double hidden_since_ = 0.0;
    QTimer fullscreen_timer_;
    QTimer cursor_timer_;
    std::unique_ptr<platform::CursorChangeWatch> change_watch_;
    QSocketNotifier* change_notifier_ = nullptr;
};

}  // namespace pet::overlay
