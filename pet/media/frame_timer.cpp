#include "pet/media/frame_timer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <QPointer>

#include "pet/base/monotonic_clock.h"

namespace pet::media {

struct FramePulse {
    FramePulseClock clock;
    std::vector<FrameTimer*> timers;
    bool running = false;
    int period_ms = 0;
    // Ends the pulse when the tick stops calling: a tick that slowed down
    // or stopped need not say so.
    QTimer* lost = nullptr;

    double now() const { return (clock ? clock() : monotonic_seconds()) * 1000.0; }

    QTimer& lost_timer() {
        if (!lost) {
            // Lives as long as the process: frame timers may outlive any
            // owner one could give it.
            lost = new QTimer;
            lost->setSingleShot(true);
            lost->setTimerType(Qt::PreciseTimer);
            QObject::connect(lost, &QTimer::timeout, [] { end_frame_pulse(); });
        }
        return *lost;
    }

    void begin(int period) {
        period_ms = period;
        if (running) {
            return;
        }
        running = true;
        for (FrameTimer* timer : timers) {
            timer->own_.stop();
        }
    }

    void end() {
        if (!running) {
            return;
        }
        running = false;
        if (lost) {
            lost->stop();
        }
        const double now_ms = now();
        for (FrameTimer* timer : timers) {
            if (timer->active_) {
                timer->arm_own(now_ms);
            }
        }
    }

    void run_due() {
        const double now_ms = now();
        const double reach = now_ms + period_ms / 2.0;
        // A timeout may start, stop or delete any timer, this one included.
        std::vector<QPointer<FrameTimer>> due;
        for (FrameTimer* timer : timers) {
            if (timer->active_ && timer->due_ms_ < reach) {
                due.emplace_back(timer);
            }
        }
        for (const QPointer<FrameTimer>& timer : due) {
            if (timer && timer->active_ && timer->due_ms_ < reach && running) {
                timer->fire(now_ms);
            }
        }
    }
};

namespace {

FramePulse& pulse() {
    // Never destroyed: a frame timer may end after static destruction began.
    static FramePulse* instance = new FramePulse;
    return *instance;
}

}  // namespace

FrameTimer::FrameTimer(QObject* parent, std::function<void()> on_timeout)
    : QObject(parent), on_timeout_(std::move(on_timeout)) {
    own_.setSingleShot(true);
    own_.setTimerType(Qt::PreciseTimer);
    connect(&own_, &QTimer::timeout, this, &FrameTimer::on_own_timeout);
    pulse().timers.push_back(this);
}

FrameTimer::~FrameTimer() {
    auto& timers = pulse().timers;
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void FrameTimer::setInterval(int ms) {
    interval_ms_ = std::max(0, ms);
    if (active_) {
        start();
    }
}

void FrameTimer::start() {
    active_ = true;
    const double now_ms = pulse().now();
    due_ms_ = now_ms + interval_ms_;
    if (pulse().running) {
        own_.stop();
    } else {
        arm_own(now_ms);
    }
}

void FrameTimer::stop() {
    active_ = false;
    own_.stop();
}

void FrameTimer::arm_own(double now_ms) {
    own_.start(int(std::clamp(std::ceil(due_ms_ - now_ms), 0.0, double(interval_ms_))));
}

void FrameTimer::on_own_timeout() {
    if (active_ && !pulse().running) {
        fire(pulse().now());
    }
}

void FrameTimer::fire(double now_ms) {
    // The next timeout keeps the schedule; one that fell far behind (a
    // stalled thread) starts again from now rather than firing in a burst.
    due_ms_ += interval_ms_;
    if (due_ms_ <= now_ms) {
        due_ms_ = now_ms + interval_ms_;
    }
    if (!pulse().running) {
        arm_own(now_ms);
    }
    if (on_timeout_) {
        on_timeout_();
    }
}

void frame_pulse(int period_ms) {
    FramePulse& state = pulse();
    if (period_ms <= 0 || period_ms > FRAME_PULSE_MAX_MS) {
        state.end();
        return;
    }
    state.begin(period_ms);
    state.lost_timer().start(int(std::ceil(period_ms * FRAME_PULSE_LOST_PERIODS)));
    state.run_due();
}

void end_frame_pulse() {
    pulse().end();
}

bool frame_pulse_running() {
    return pulse().running;
}

FramePulseClock set_frame_pulse_clock(FramePulseClock clock) {
    return std::exchange(pulse().clock, std::move(clock));
}

}  // namespace pet::media
