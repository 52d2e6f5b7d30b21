#include "pet/overlay/input_passthrough.h"

#include <QCursor>
#include <QEvent>
#include <QWindow>

#include <algorithm>
#include <exception>

#include "pet/base/logging.h"
#include "pet/overlay/overlay_window.h"

namespace pet::overlay {

bool passthrough_decision(bool mouse_through, bool press_active, bool visible, bool inside_bounds,
                          bool transparent_pixel) {
    if (mouse_through) {
        return true;
    }
    if (press_active || !visible) {
        return false;
    }
    if (!inside_bounds) {
        return false;
    }
    return transparent_pixel;
}

InputPassthroughController::InputPassthroughController(OverlayWindow& window,
                                                       platform::NativeWindowApi& api,
                                                       Options options)
    : window_(window), api_(api), options_(std::move(options)) {
    timer_.setInterval(NORMAL_POLL_INTERVAL_MS);
    connect(&timer_, &QTimer::timeout, this, &InputPassthroughController::refresh);
    evaluation_.setSingleShot(true);
    evaluation_.setTimerType(Qt::PreciseTimer);
    connect(&evaluation_, &QTimer::timeout, this, &InputPassthroughController::evaluate);
    window_.installEventFilter(this);
    watch_motion();
    if (!event_driven()) {
        timer_.start();
    }
}

InputPassthroughController::~InputPassthroughController() = default;

void InputPassthroughController::watch_motion() {
    if (motion_) {
        return;
    }
    if (options_.watch_motion) {
        motion_ = options_.watch_motion();
    } else if (!options_.cursor_pos) {
        motion_ = platform::watch_pointer_motion();
    }
    if (!motion_) {
        return;
    }
    motion_notifier_ =
        std::make_unique<QSocketNotifier>(motion_->descriptor(), QSocketNotifier::Read);
    connect(motion_notifier_.get(), &QSocketNotifier::activated, this,
            &InputPassthroughController::on_motion);
}

void InputPassthroughController::on_motion() {
    // Rests until the evaluation has drained the watch: a moving pointer
    // wakes the thread at most once per evaluation, not once per event.
    motion_notifier_->setEnabled(false);
    if (active_) {
        reevaluate();
    } else {
        motion_->moved();
        motion_notifier_->setEnabled(true);
    }
}

void InputPassthroughController::reevaluate() {
    if (!active_ || evaluation_.isActive()) {
        return;
    }
    // At once after a quiet spell, else the rest of the step since the last
    // one: a burst of notices costs one evaluation per step.
    const qint64 since =
        since_evaluation_.isValid() ? since_evaluation_.elapsed() : NORMAL_POLL_INTERVAL_MS;
    evaluation_.start(static_cast<int>(std::max<qint64>(0, NORMAL_POLL_INTERVAL_MS - since)));
}

void InputPassthroughController::note_repainted(const QRegion& local) {
    if (active_ && still_cursor_ && local.contains(window_.mapFromGlobal(*still_cursor_))) {
        reevaluate();
    }
}

bool InputPassthroughController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Move:
        case QEvent::Resize:
            reevaluate();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void InputPassthroughController::evaluate() {
    since_evaluation_.start();
    refresh();
    if (motion_notifier_) {
        motion_notifier_->setEnabled(true);
    }
}

QPoint InputPassthroughController::cursor() {
    // Drained before the position is read, never after: motion that comes
    // after the read must wake the watch again. Always asked, so that the
    // watch's events never pile up.
    const bool moved = !motion_ || motion_->moved();
    if (options_.cursor_pos) {
        still_cursor_ = options_.cursor_pos();
    } else if (moved || !still_cursor_) {
        still_cursor_ = QCursor::pos();
    }
    return *still_cursor_;
}

bool InputPassthroughController::press_active() const {
    return options_.press_active ? options_.press_active() : window_.press_held();
}

bool InputPassthroughController::cursor_inside_window(const QPoint& global_pos) const {
    return window_.rect().contains(window_.mapFromGlobal(global_pos));
}

bool InputPassthroughController::should_click_through(const QPoint& global_pos) {
    const bool mouse_through = window_.mouse_through();
    const bool press = press_active();
    const bool visible = window_.overlay_visible();
    bool inside = false;
    bool transparent = false;
    if (!mouse_through && !press && visible) {
        const QPoint local = window_.mapFromGlobal(global_pos);
        inside = window_.rect().contains(local);
        if (inside) {
            transparent = window_.is_transparent_at(QPointF(local));
        }
    }
    return passthrough_decision(mouse_through, press, visible, inside, transparent);
}

void InputPassthroughController::refresh() {
    ++evaluations_;
    try {
        const QPoint pos = cursor();
        if (!press_active() && !drag_step_) {
            const int target =
                cursor_inside_window(pos) ? NORMAL_POLL_INTERVAL_MS : IDLE_POLL_INTERVAL_MS;
            if (timer_.interval() != target) {
                timer_.setInterval(target);
            }
        }
        apply_through(should_click_through(pos));
    } catch (const std::exception& error) {
        log::debug(std::string("更新 Qt 逐像素鼠标穿透失败: ") + error.what());
    }
}

bool InputPassthroughController::apply_through(bool enabled, bool force) {
    QWindow* handle = window_.windowHandle();
    // The widget's cached id is not updated when the platform recreates the
    // native window during a show; only the live id sees that.
    const platform::NativeWindowId live =
        handle ? api_.native_id(*handle)
               : static_cast<platform::NativeWindowId>(window_.internalWinId());
    const bool recreated = applied_id_ && *applied_id_ != live;
    const bool attribute = window_.testAttribute(Qt::WA_TransparentForMouseEvents);
    if (!force && attribute == enabled && (!handle || api_.click_through(*handle) == enabled) &&
        !recreated) {
        return false;
    }
    if (force || recreated) {
        // A recreated native window inherits the platform's cached state, so
        // writing the same value again would return early and never rebuild
        // the input shape: off first, then the target.
        window_.setAttribute(Qt::WA_TransparentForMouseEvents, false);
        window_.setAttribute(Qt::WA_TransparentForMouseEvents, enabled);
        if (handle) {
            api_.set_click_through(*handle, false);
            api_.set_click_through(*handle, enabled);
        }
    } else {
        window_.setAttribute(Qt::WA_TransparentForMouseEvents, enabled);
        if (handle) {
            api_.set_click_through(*handle, enabled);
        }
    }
    applied_id_ = live;
    applied_state_ = enabled;
    return true;
}

void InputPassthroughController::resume() {
    active_ = true;
    applied_id_.reset();
    applied_state_.reset();
    watch_motion();
    still_cursor_.reset();
    evaluation_.stop();
    since_evaluation_.start();
    refresh();
    if (!event_driven()) {
        timer_.start();
    }
    // On X11 the stay-on-top flag makes the platform recreate the native
    // window when it really shows it, after the show event.
    QTimer::singleShot(RECONCILE_DELAY_MS, this, &InputPassthroughController::reconcile_after_show);
}

void InputPassthroughController::reconcile_after_show() {
    if (!active_) {
        return;
    }
    try {
        apply_through(should_click_through(cursor()), true);
    } catch (const std::exception& error) {
        log::debug(std::string("显示后对账 Qt 逐像素穿透失败: ") + error.what());
    }
}

void InputPassthroughController::pause() {
    active_ = false;
    timer_.stop();
    evaluation_.stop();
    motion_notifier_.reset();
    motion_.reset();
    applied_id_.reset();
    applied_state_.reset();
    if (!window_.mouse_through()) {
        try {
            apply_through(false);
        } catch (const std::exception&) {
            // Hidden or closing: nothing left to keep in step.
        }
    }
}

void InputPassthroughController::set_drag_active(bool active) {
    if (active) {
        drag_step_ = true;
        if (timer_.interval() != DRAG_POLL_INTERVAL_MS) {
            timer_.setInterval(DRAG_POLL_INTERVAL_MS);
        }
        return;
    }
    drag_step_ = false;
    if (event_driven()) {
        reevaluate();
        return;
    }
    if (timer_.interval() == NORMAL_POLL_INTERVAL_MS) {
        return;
    }
    timer_.setInterval(NORMAL_POLL_INTERVAL_MS);
    refresh();
}

void install_native_window_layer(OverlayWindow& window, platform::NativeWindowApi& api,
                                 InputPassthroughController::Options options) {
    window.set_native_show_hook([&api](OverlayWindow& shown) {
        if (QWindow* handle = shown.windowHandle()) {
            api.set_non_rude(*handle);
            api.set_no_activate(*handle);
        }
    });
    window.set_input_controller_factory(
        [&api, options = std::move(options)](OverlayWindow& served) {
            return std::make_unique<InputPassthroughController>(served, api, options);
        });
}

}  // namespace pet::overlay
