// The one shared CPU, memory and GPU sampler of the island, on its own
// thread "pet-sys-monitor". Each half reads only while somebody subscribes
// to it: with no subscriber a beat makes no system call. CPU and memory
// come from /proc/stat and /proc/meminfo; this platform has no GPU reader,
// so a GPU subscription gets "unsupported" samples.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "pet/island/metric_sources.h"
#include "pet/monitors/proc_readings.h"
#include "pet/monitors/sampler_loop.h"

namespace pet::monitors {

inline constexpr double SYS_MIN_INTERVAL_SECONDS = 1.0;
inline constexpr double SYS_MAX_INTERVAL_SECONDS = 60.0;
inline constexpr double CLOSE_JOIN_SECONDS = 1.0;
inline constexpr const char* GPU_UNSUPPORTED_REASON = "GPU 采集只在 Windows 上可用（PDH）";
inline constexpr const char* GPU_UNIT_FULL = "最忙 GPU 引擎占用（非总算力）";
inline constexpr const char* GPU_SOURCE_TEXT = "PDH \\GPU Engine(*)\\Utilization Percentage";

// 1..60 s; anything that is not a number gives 1.0.
double clamp_sys_interval(const json::Json& value);

struct DeviceReaders {
    std::function<CpuTimes()> cpu_times;
    std::function<double()> mem_percent;
};
DeviceReaders proc_device_readers();

class SysMonitor final : public island::DeviceSource {
  public:
    explicit SysMonitor(double interval, DeviceReaders readers = proc_device_readers(),
                        std::function<double()> clock = monotonic_seconds);
    ~SysMonitor() override;

    int subscribe(const std::string& key) override;
    int unsubscribe(const std::string& key) override;
    int subscribe_gpu(const std::string& key) override;
    int unsubscribe_gpu(const std::string& key) override;
    bool start() override;
    void stop() override;
    void close() override;
    double interval() const override { return state_->interval.load(); }
    island::Snapshot<island::SysSample> snapshot() const override;
    island::Snapshot<island::GpuSample> gpu_snapshot() const override;
    bool running() const { return loop_.running(); }

  private:
    struct State : LoopState {
        std::atomic<double> interval{1.0};
        std::set<std::string> subscribers;
        std::set<std::string> gpu_subscribers;
        std::uint64_t gpu_epoch = 0;
        island::Snapshot<island::SysSample> snapshot;
        island::Snapshot<island::GpuSample> gpu_snapshot;
    };
    std::shared_ptr<State> state_;
    DeviceReaders readers_;
    std::function<double()> clock_;
    SamplerLoop loop_;
};

}  // namespace pet::monitors
