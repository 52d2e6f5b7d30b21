#include "pet/monitors/net_monitor.h"

#include <algorithm>

#include "pet/base/logging.h"
#include "pet/monitors/network_probe_interval.h"
#include "pet/monitors/proc_readings.h"

namespace pet::monitors {

ByteCounters proc_net_counters() {
    return []() -> std::optional<std::pair<double, double>> {
        try {
            return parse_net_dev(read_proc_file("/proc/net/dev"));
        } catch (const std::exception& error) {
            log::debug(std::string("网络槽：读取字节计数失败 ") + error.what());
            return std::nullopt;
        }
    };
}

void NetRateMeter::sample(std::optional<std::pair<double, double>> counters, double now) {
    if (!counters) {
        return;
    }
    if (!previous_) {
        previous_ = counters;
        previous_at_ = now;
        return;
    }
    const double elapsed = now - previous_at_;
    if (elapsed <= 0) {
        return;
    }
    // A counter that went back (reset or wrap) counts as no traffic.
    const double down = std::max(0.0, counters->first - previous_->first) / elapsed;
    const double up = std::max(0.0, counters->second - previous_->second) / elapsed;
    previous_ = counters;
    previous_at_ = now;
    down_ += (down - down_) * RATE_SMOOTHING;
    up_ += (up - up_) * RATE_SMOOTHING;
}

NetMonitor::NetMonitor(double interval, ByteCounters counters, std::function<double()> clock)
    : state_(std::make_shared<State>()),
      counters_(std::move(counters)),
      clock_(std::move(clock)),
      loop_("pet-net-monitor", "网络槽：采样异常（线程继续）", state_) {
    set_interval(interval);
}

NetMonitor::~NetMonitor() {
    close();
}

bool NetMonitor::start() {
    std::shared_ptr<State> state = state_;
    ByteCounters counters = counters_;
    std::function<double()> clock = clock_;
    // Each generation builds its own baseline.
    auto meter = std::make_shared<NetRateMeter>();
    return loop_.start(
        [state, counters, clock, meter](std::uint64_t generation) {
            const double moment = clock();
            meter->sample(counters(), moment);
            auto sample = std::make_shared<const island::NetSample>(
                island::NetSample{meter->down_bps(), meter->up_bps(), std::nullopt, false, moment});
            std::lock_guard<std::mutex> hold(state->lock);
            if (state->generation == generation) {
                state->snapshot = std::move(sample);
            }
        },
        [state] { return state->interval.load(); });
}

void NetMonitor::stop() {
    loop_.stop();
}

void NetMonitor::close() {
    stop();
}

double NetMonitor::set_interval(double seconds) {
    const double clamped = clamp_interval(json::Json(seconds));
    state_->interval = clamped;
    return clamped;
}

double NetMonitor::interval() const {
    return state_->interval.load();
}

island::Snapshot<island::NetSample> NetMonitor::snapshot() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->snapshot;
}

}  // namespace pet::monitors
