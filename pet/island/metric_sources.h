// What the island's metric segments read: a network source, one shared
// device source (CPU/memory and GPU, each with its own subscriptions) and
// one frame-rate slot per window. The samplers themselves live outside the
// island and are handed in; without them the island gets sources that never
// sample, so its segments stay at "--".
//
// Every source publishes immutable snapshots; a new publication is a new
// object even when its values are equal, which lets the island refuse the
// very sample it held before a pause.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/island/row_layout.h"

namespace pet::island {

struct NetSample {
    double down_bps = 0;
    double up_bps = 0;
    std::optional<double> latency_ms;
    bool latency_lost = false;
    double sampled_at = 0;  // monotonic seconds
    bool operator==(const NetSample&) const = default;
};

struct SysSample {
    std::optional<double> cpu_percent;
    std::optional<double> mem_percent;
    double sampled_at = 0;
    std::string state = "ok";  // "ok" or "error" (both values absent)
    std::string error_reason;
    bool operator==(const SysSample&) const = default;
};

struct GpuSample {
    std::optional<double> percent;  // only in state "ok"
    double sampled_at = 0;
    std::string state;
    std::string error_reason;
    json::Json adapter;
    json::Json detail = json::Json::object();
    bool operator==(const GpuSample&) const = default;
};

template <typename T>
using Snapshot = std::shared_ptr<const T>;

class NetSource {
  public:
    virtual ~NetSource() = default;
    // False when its thread already runs.
    virtual bool start() = 0;
    // Never waits; keeps the last snapshot.
    virtual void stop() = 0;
    virtual void close() = 0;
    // Clamped by the sampler's own rule; returns the value now in force.
    virtual double set_interval(double seconds) = 0;
    virtual double interval() const = 0;
    virtual Snapshot<NetSample> snapshot() const = 0;
};

class DeviceSource {
  public:
    virtual ~DeviceSource() = default;
    // Each returns the number of subscribers of its book.
    virtual int subscribe(const std::string& key) = 0;
    virtual int unsubscribe(const std::string& key) = 0;
    virtual int subscribe_gpu(const std::string& key) = 0;
    virtual int unsubscribe_gpu(const std::string& key) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Waits at most a second for the thread.
    virtual void close() = 0;
    virtual double interval() const = 0;
    virtual Snapshot<SysSample> snapshot() const = 0;
    virtual Snapshot<GpuSample> gpu_snapshot() const = 0;
};

struct FpsPollResult {
    bool changed = false;
    bool occupying_changed = false;
};

class FrameRateSlot {
  public:
    virtual ~FrameRateSlot() = default;
    virtual void sync(bool enabled, bool visible, const std::string& mode,
                      const std::string& process) = 0;
    virtual void pause() = 0;
    virtual void release() = 0;
    virtual FpsPollResult poll() = 0;
    // Non-empty when this machine cannot trace frame rates at all.
    virtual std::string unavailable_reason() const = 0;
    virtual std::string reason() const = 0;
    virtual InfoSeg segment() const = 0;
};

class MetricSources {
  public:
    virtual ~MetricSources() = default;
    virtual std::unique_ptr<NetSource> make_net_monitor(double interval) = 0;
    virtual std::unique_ptr<DeviceSource> make_sys_monitor(double interval) = 0;
    virtual std::unique_ptr<FrameRateSlot> make_fps_slot() = 0;
};

// Sources that never sample.
std::shared_ptr<MetricSources> no_metric_sources();

}  // namespace pet::island
