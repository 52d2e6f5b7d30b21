#include "pet/overlay/fullscreen_cursor_watcher.h"

#include <chrono>

#include <QSocketNotifier>

#include "pet/base/monotonic_clock.h"
#include "pet/overlay/overlay_visibility_gate.h"

namespace pet::overlay {

namespace {

// Four 50 ms steps of a clock in seconds add up to a hair under 0.2.
constexpr double CLOCK_ROUNDING_S = 1e-9;

// Without a native window layer (offscreen) nothing is full-screen and the
// cursor is unknown, so nothing ever reacts.
bool desktop_fullscreen() {
    auto* api = platform::desktop_native_window_api();
    return api && api->foreground_fullscreen().hit;
}

platform::CursorState desktop_cursor_state() {
    auto* api = platform::desktop_native_window_api();
    return api ? api->cursor_state() : platform::CursorState::Unknown;
}

}  // namespace

FullscreenCursorWatcher::FullscreenCursorWatcher(QObject* parent, FullscreenProbe fullscreen_probe,
                                                 CursorProbe cursor_probe, Clock clock,
                                                 OverlayVisibilityGate* gate)
    : QObject(parent),
      clock_(clock ? std::move(clock) : Clock(pet::monotonic_seconds)),
      fullscreen_probe_(fullscreen_probe ? std::move(fullscreen_probe)
                                         : FullscreenProbe(desktop_fullscreen)),
      cursor_probe_(cursor_probe ? std::move(cursor_probe) : CursorProbe(desktop_cursor_state)),
      gate_(gate ? gate : &OverlayVisibilityGate::instance()) {
    gate_subscription_ = gate_->subscribe(this, [this] { on_overlay_visibility_changed(); });
    fullscreen_timer_.setInterval(FULLSCREEN_POLL_MS);
    cursor_timer_.setInterval(CURSOR_POLL_MS);
    connect(&fullscreen_timer_, &QTimer::timeout, this, &FullscreenCursorWatcher::poll_fullscreen);
    connect(&cursor_timer_, &QTimer::timeout, this, &FullscreenCursorWatcher::poll_cursor);
    if (!cursor_probe) {
        use_change_watch(platform::watch_cursor_changes());
    }
}

void FullscreenCursorWatcher::use_change_watch(std::unique_ptr<platform::CursorChangeWatch> watch) {
    delete change_notifier_;
    change_notifier_ = nullptr;
    change_watch_ = std::move(watch);
    if (change_watch_) {
        change_notifier_ =
            new QSocketNotifier(change_watch_->descriptor(), QSocketNotifier::Read, this);
        change_notifier_->setEnabled(false);
        connect(change_notifier_, &QSocketNotifier::activated, this,
                &FullscreenCursorWatcher::on_cursor_notice);
    }
    cursor_timer_.stop();
    apply_cursor_timer_rule();
}

bool FullscreenCursorWatcher::cursor_polling() const {
    return cursor_timer_.isActive() || (change_notifier_ && change_notifier_->isEnabled());
}

bool FullscreenCursorWatcher::cursor_watch_wanted() const {
    return cursor_enabled_ && gate_ && gate_->any_visible();
}

void FullscreenCursorWatcher::on_cursor_notice() {
    if (change_watch_ && change_watch_->changed() && cursor_watch_wanted()) {
        poll_cursor();
    }
}

FullscreenCursorWatcher::~FullscreenCursorWatcher() {
    stop();
}

void FullscreenCursorWatcher::set_fullscreen_enabled(bool on) {
    if (on == fullscreen_enabled_) {
        return;
    }
    fullscreen_enabled_ = on;
    if (on) {
        last_fullscreen_ = false;
        fullscreen_timer_.start();
        return;
    }
    fullscreen_timer_.stop();
    // Turning the switch off must bring hidden pets back.
    if (last_fullscreen_) {
        last_fullscreen_ = false;
        emit fullscreen_changed(false);
    }
}

void FullscreenCursorWatcher::set_cursor_enabled(bool on) {
    if (on == cursor_enabled_) {
        return;
    }
    cursor_enabled_ = on;
    if (on) {
        hidden_spell_open_ = false;
        apply_cursor_timer_rule();
        return;
    }
    cursor_timer_.stop();
    if (change_notifier_) {
        change_notifier_->setEnabled(false);
    }
    // Ends any automatic click-through.
    emit cursor_visibility_changed(platform::CursorState::Showing);
}

void FullscreenCursorWatcher::apply_cursor_timer_rule() {
    const bool run = cursor_watch_wanted();
    if (change_notifier_) {
        change_notifier_->setEnabled(run);
        // The timer only confirms a hidden spell; poll_cursor starts it.
        if (!run) {
            cursor_timer_.stop();
        }
        return;
    }
    if (run && !cursor_timer_.isActive()) {
        cursor_timer_.start();
    } else if (!run) {
        cursor_timer_.stop();
    }
}

void FullscreenCursorWatcher::on_overlay_visibility_changed() {
    const bool was_running = cursor_polling();
    apply_cursor_timer_rule();
    // The hidden spell survives the pause, so this first poll either reports
    // a cursor that was already hidden long enough or shows it again.
    if (!was_running && cursor_polling()) {
        poll_cursor();
    }
}

void FullscreenCursorWatcher::stop() {
    fullscreen_timer_.stop();
    cursor_timer_.stop();
    if (change_notifier_) {
        change_notifier_->setEnabled(false);
    }
    if (gate_ && gate_subscription_) {
        gate_->unsubscribe(gate_subscription_);
        gate_subscription_ = 0;
    }
}

void FullscreenCursorWatcher::poll_fullscreen() {
    bool verdict = false;
    try {
        verdict = fullscreen_probe_();
    } catch (...) {
        return;  // costs this poll only
    }
    if (verdict != last_fullscreen_) {
        last_fullscreen_ = verdict;
        emit fullscreen_changed(verdict);
    }
}

void FullscreenCursorWatcher::poll_cursor() {
    platform::CursorState state = platform::CursorState::Unknown;
    try {
        state = cursor_probe_();
    } catch (...) {
        return;
    }
    const double now = clock_();
    switch (state) {
        case platform::CursorState::Hidden:
            if (!hidden_spell_open_) {
                hidden_spell_open_ = true;
                hidden_since_ = now;
            } else if (now - hidden_since_ >= CURSOR_HIDDEN_DEBOUNCE_S - CLOCK_ROUNDING_S) {
                emit cursor_visibility_changed(platform::CursorState::Hidden);
            }
            break;
        case platform::CursorState::Showing:
            hidden_spell_open_ = false;
            emit cursor_visibility_changed(platform::CursorState::Showing);
            break;
        case platform::CursorState::Suppressed:
        case platform::CursorState::Unknown:
            // Touch and pen input, or no answer: an open hidden spell stays
            // open.
            break;
    }
    // Following changes, the timer runs only while the cursor is hidden: it
    // confirms the spell and then repeats the report, on which a held pet's
    // window and a window shown meanwhile rely, as with polling.
    if (change_notifier_) {
        const bool confirm = hidden_spell_open_ && cursor_watch_wanted();
        if (confirm && !cursor_timer_.isActive()) {
            cursor_timer_.start();
        } else if (!confirm) {
            cursor_timer_.stop();
        }
    }
}

}  // namespace pet::overlay
