#include "pet/app/quiet_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"

namespace pet::app {
QString format_remaining(double seconds) {
    const long long total =
        std::isfinite(seconds) ? std::max(0LL, static_cast<long long>(seconds)) : 0LL;
    const long long hours = total / 3600;
    const long long minutes = (total % 3600) / 60;
    const long long rest = total % 60;
    const auto two = [](long long value) { return QString::number(value).rightJustified(2, '0'); };
    if (hours > 0) {
        return QString::number(hours) + ':' + two(minutes) + ':' + two(rest);
    }
    return two(minutes) + ':' + two(rest);
}

QuietState::QuietState(Clock clock, int queue_limit, int text_limit)
    : clock_(clock ? std::move(clock) : Clock(pet::monotonic_seconds)),
      queue_limit_(std::max(1, queue_limit)),
      text_limit_(std::max(1, text_limit)) {}

double QuietState::now() const {
    return clock_();
}

QuietState::ListenerId QuietState::add_listener(Listener listener) {
    const ListenerId id = next_listener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void QuietState::remove_listener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void QuietState::tell_listeners() {
    // A copy: a listener may unsubscribe while it is told.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        try {
            listener();
        } catch (const std::exception&) {
            log::debug("免打扰状态订阅者失败");
        }
    }
}

double QuietState::start(const Json& minutes) {
    minutes_ = config::normalize_quiet_minutes(minutes);
    const double length = minutes_ * 60.0;
    until_ = now() + length;
    entered_ = true;
    tell_listeners();
    return length;
}

bool QuietState::manual_active() {
    if (!until_) {
        return false;
    }
    if (now() >= *until_) {
        until_.reset();
        return false;
    }
    return true;
}

int QuietState::started_minutes() const {
    return until_ ? minutes_ : 0;
}

double QuietState::remaining_seconds() const {
    return until_ ? std::max(0.0, *until_ - now()) : 0.0;
}

QString QuietState::remaining_label() const {
    return format_remaining(remaining_seconds());
}

void QuietState::set_fullscreen(bool on) {
    if (on == fullscreen_) {
        return;
    }
    fullscreen_ = on;
    // A full screen that ends before the first tick is still reported.
    entered_ = entered_ || on;
    tell_listeners();
}

bool QuietState::suppression_active(bool also_on_fullscreen) {
    return manual_active() || (fullscreen_ && also_on_fullscreen);
}

std::optional<QStringList> QuietState::take_report(bool also_on_fullscreen) {
    if (suppression_active(also_on_fullscreen)) {
        entered_ = true;
        return std::nullopt;
    }
    if (!entered_) {
        return std::nullopt;
    }
    awaiting_ack_ = true;
    return queue_;
}

void QuietState::ack_report() {
    entered_ = false;
    awaiting_ack_ = false;
    queue_.clear();
}

bool QuietState::end_now() {
    const bool was_running = manual_active();
    until_.reset();
    entered_ = entered_ || was_running;
    return was_running;
}

void QuietState::remember(const QString& text) {
    const QString kept = text.trimmed().left(text_limit_);
    if (kept.isEmpty()) {
        return;
    }
    queue_.append(kept);
    while (queue_.size() > queue_limit_) {
        queue_.removeFirst();
    }
}

QStringList QuietState::drain() {
    QStringList taken;
    taken.swap(queue_);
    return taken;
}

void QuietState::reset() {
    until_.reset();
    minutes_ = 0;
    fullscreen_ = false;
    queue_.clear();
    entered_ = false;
    awaiting_ack_ = false;
}

QuietState& shared_quiet_state() {
    static QuietState state;
    return state;
}

void note_fullscreen(bool hit) {
    shared_quiet_state().set_fullscreen(hit);
}

}  // namespace pet::app
