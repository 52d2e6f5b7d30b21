#include "pet/app/quiet_ticker.h"

#include <exception>

namespace pet::app {

QuietTicker::QuietTicker(std::function<bool()> also_on_fullscreen, QuietState* state,
                         int interval_ms, QObject* parent)
    : QObject(parent),
      state_(state ? state : &shared_quiet_state()),
      also_on_fullscreen_(std::move(also_on_fullscreen)) {
    timer_.setInterval(interval_ms);
    connect(&timer_, &QTimer::timeout, this, &QuietTicker::poll);
    listener_ = state_->add_listener([this] { on_state_edge(); });
}

QuietTicker::~QuietTicker() {
    stop();
}

bool QuietTicker::switch_on() const {
    if (!also_on_fullscreen_) {
        return true;
    }
    try {
        return also_on_fullscreen_();
    } catch (const std::exception&) {
        return true;
    }
}

void QuietTicker::on_state_edge() {
    if (state_->suppression_active(switch_on())) {
        if (!timer_.isActive()) {
            timer_.start();
        }
        return;
    }
    poll();
}

void QuietTicker::poll() {
    const bool on = switch_on();
    const std::optional<QStringList> report = state_->take_report(on);
    if (!state_->suppression_active(on) && !state_->report_pending()) {
        timer_.stop();
    } else if (state_->report_pending() && !timer_.isActive()) {
        // A report polled at an edge, while the timer was off, is retried
        // every tick like any other until it is acknowledged.
        timer_.start();
    }
    if (report) {
        emit ended(*report);
    }
}

void QuietTicker::stop() {
    timer_.stop();
    if (listener_) {
        state_->remove_listener(*listener_);
        listener_.reset();
    }
}

}  // namespace pet::app
