#include "pet/overlay/input_passthrough.h"

#include <QCursor>
#include <QWindow>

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
    if (!options_.cursor_pos) {
        motion_ = platform::watch_pointer_motion();
    }
    timer_.start();
}

InputPassthroughController::~InputPassthroughController() = default;

QPoint InputPassthroughController::cursor() {
    if (options_.cursor_pos) {
        return options_.cursor_pos();
    }
    // Always asked, so that the watch's events never pile up.
    const bool moved = !motion_ || motion_->moved();
    if (!moved && still_cursor_ && still_cursor_age_.isValid() &&
        !still_cursor_age_.hasExpired(STILL_CURSOR_REUSE_MS)) {
        return *still_cursor_;
    }
    still_cursor_ = QCursor::pos();
    still_cursor_age_.start();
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
    applied_id_.reset();
    applied_state_.reset();
    if (!motion_ && !options_.cursor_pos) {
        motion_ = platform::watch_pointer_motion();
    }
    still_cursor_.reset();
    refresh();
    timer_.start();
    // On X11 the stay-on-top flag makes the platform recreate the native
    // window when it really shows it, after the show event.
    QTimer::singleShot(RECONCILE_DELAY_MS, this, &InputPassthroughController::reconcile_after_show);
}

void InputPassthroughController::reconcile_after_show() {
    if (!timer_.isActive()) {
        return;
    }
    try {
        apply_through(should_click_through(cursor()), true);
    } catch (const std::exception& error) {
        log::debug(std::string("显示后对账 Qt 逐像素穿透失败: ") + error.what());
    }
}

void InputPassthroughController::pause() {
    timer_.stop();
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
