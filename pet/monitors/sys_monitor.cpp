#include "pet/monitors/sys_monitor.h"

#include <optional>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"

namespace pet::monitors {

namespace {

using island::GpuSample;
using island::SysSample;

// The first reading of a generation is only the baseline of the next.
struct CpuMeter {
    std::optional<CpuTimes> previous;
    std::optional<double> last_percent;

    std::optional<double> sample(const CpuTimes& now) {
        if (previous) {
            // Two readings inside one clock tick keep the last share.
            if (const auto percent = cpu_percent_between(*previous, now)) {
                last_percent = percent;
            }
        }
        previous = now;
        return last_percent;
    }
};

std::string failure_text(const std::exception& error) {
    if (dynamic_cast<const MetricsSourceUnavailable*>(&error)) {
        return std::string("MetricsSourceUnavailable: ") + error.what();
    }
    if (dynamic_cast<const MetricsParseError*>(&error)) {
        return std::string("MetricsParseError: ") + error.what();
    }
    return std::string("Error: ") + error.what();
}

GpuSample unsupported_gpu_sample(double moment) {
    GpuSample sample;
    sample.sampled_at = moment;
    sample.state = "unsupported";
    sample.error_reason = GPU_UNSUPPORTED_REASON;
    sample.detail = json::Json{{"unit_full", GPU_UNIT_FULL},
                               {"source", GPU_SOURCE_TEXT},
                               {"detail", ""},
                               {"error_reason", GPU_UNSUPPORTED_REASON}};
    return sample;
}

}  // namespace

double clamp_sys_interval(const json::Json& value) {
    return config::float_or_default(value, 1.0, SYS_MIN_INTERVAL_SECONDS, SYS_MAX_INTERVAL_SECONDS);
}

DeviceReaders proc_device_readers() {
    return {[] { return parse_cpu_times(read_proc_file("/proc/stat")); },
            [] { return parse_mem_percent(read_proc_file("/proc/meminfo")); }};
}

SysMonitor::SysMonitor(double interval, DeviceReaders readers, std::function<double()> clock)
    : state_(std::make_shared<State>()),
      readers_(std::move(readers)),
      clock_(std::move(clock)),
      loop_("pet-sys-monitor", "设备槽：采样异常（线程继续）", state_) {
    state_->interval = clamp_sys_interval(json::Json(interval));
}

SysMonitor::~SysMonitor() {
    stop();
}

int SysMonitor::subscribe(const std::string& key) {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->subscribers.insert(key);
    return static_cast<int>(state_->subscribers.size());
}

int SysMonitor::unsubscribe(const std::string& key) {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->subscribers.erase(key);
    return static_cast<int>(state_->subscribers.size());
}

int SysMonitor::subscribe_gpu(const std::string& key) {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->gpu_subscribers.insert(key).second) {
        ++state_->gpu_epoch;
    }
    return static_cast<int>(state_->gpu_subscribers.size());
}

int SysMonitor::unsubscribe_gpu(const std::string& key) {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->gpu_subscribers.erase(key) > 0) {
        ++state_->gpu_epoch;
    }
    return static_cast<int>(state_->gpu_subscribers.size());
}

bool SysMonitor::start() {
    std::shared_ptr<State> state = state_;
    DeviceReaders readers = readers_;
    std::function<double()> clock = clock_;
    auto meter = std::make_shared<CpuMeter>();
    return loop_.start(
        [state, readers, clock, meter](std::uint64_t generation) {
            bool device = false;
            bool gpu = false;
            std::uint64_t epoch = 0;
            {
                std::lock_guard<std::mutex> hold(state->lock);
                device = !state->subscribers.empty();
                gpu = !state->gpu_subscribers.empty();
                epoch = state->gpu_epoch;
            }
            if (device) {
                const double moment = clock();
                SysSample sample;
                sample.sampled_at = moment;
                try {
                    const std::optional<double> cpu = meter->sample(readers.cpu_times());
                    sample.mem_percent = readers.mem_percent();
                    sample.cpu_percent = cpu;
                } catch (const std::exception& error) {
                    sample =
                        SysSample{std::nullopt, std::nullopt, moment, "error", failure_text(error)};
                    log::debug("设备槽：CPU/内存读取失败 " + sample.error_reason);
                }
                auto published = std::make_shared<const SysSample>(std::move(sample));
                std::lock_guard<std::mutex> hold(state->lock);
                if (state->generation == generation) {
                    state->snapshot = std::move(published);
                }
            }
            if (gpu) {
                auto published = std::make_shared<const GpuSample>(unsupported_gpu_sample(clock()));
                std::lock_guard<std::mutex> hold(state->lock);
                if (state->generation == generation && state->gpu_epoch == epoch &&
                    !state->gpu_subscribers.empty()) {
                    state->gpu_snapshot = std::move(published);
                }
            }
        },
        [state] { return state->interval.load(); });
}

void SysMonitor::stop() {
    loop_.stop();
}

void SysMonitor::close() {
    stop();
    loop_.join_for(CLOSE_JOIN_SECONDS);
}

island::Snapshot<SysSample> SysMonitor::snapshot() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->snapshot;
}

island::Snapshot<GpuSample> SysMonitor::gpu_snapshot() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->gpu_snapshot;
}

}  // namespace pet::monitors
