// The network sampler: download and upload rates from the byte counters of
// all interfaces but the loopback, read on its own thread
// "pet-net-monitor"; the GUI only reads the latest snapshot. No latency is
// measured yet: samples carry none, which the island shows as "--".
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "pet/island/metric_sources.h"
#include "pet/monitors/sampler_loop.h"

namespace pet::monitors {

// Received and sent bytes in total, or nothing when they cannot be read.
using ByteCounters = std::function<std::optional<std::pair<double, double>>()>;
ByteCounters proc_net_counters();

inline constexpr double RATE_SMOOTHING = 0.5;

// Rates from successive counter readings, smoothed; the first reading only
// sets the baseline and reports 0 and 0.
class NetRateMeter {
  public:
    void sample(std::optional<std::pair<double, double>> counters, double now);
    double down_bps() const { return down_; }
    double up_bps() const { return up_; }

  private:
    std::optional<std::pair<double, double>> previous_;
    double previous_at_ = 0;
    double down_ = 0;
    double up_ = 0;
};

class NetMonitor final : public island::NetSource {
  public:
    explicit NetMonitor(double interval, ByteCounters counters = proc_net_counters(),
                        std::function<double()> clock = monotonic_seconds);
    ~NetMonitor() override;

    bool start() override;
    void stop() override;
    void close() override;
    double set_interval(double seconds) override;
    double interval() const override;
    island::Snapshot<island::NetSample> snapshot() const override;
    bool running() const { return loop_.running(); }

  private:
    struct State : LoopState {
        std::atomic<double> interval{1.0};
        island::Snapshot<island::NetSample> snapshot;
    };
    std::shared_ptr<State> state_;
    ByteCounters counters_;
    std::function<double()> clock_;
    SamplerLoop loop_;
};

}  // namespace pet::monitors
