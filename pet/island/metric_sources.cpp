#include "pet/island/metric_sources.h"

#include "pet/island/segments.h"

namespace pet::island {

namespace {

class IdleNet final : public NetSource {
  public:
    explicit IdleNet(double interval) : interval_(interval) {}
    bool start() override { return false; }
    void stop() override {}
    void close() override {}
    double set_interval(double seconds) override { return interval_ = seconds; }
    double interval() const override { return interval_; }
    Snapshot<NetSample> snapshot() const override { return nullptr; }

  private:
    double interval_;
};

class IdleDevice final : public DeviceSource {
  public:
    explicit IdleDevice(double interval) : interval_(interval) {}
    int subscribe(const std::string&) override { return 0; }
    int unsubscribe(const std::string&) override { return 0; }
    int subscribe_gpu(const std::string&) override { return 0; }
    int unsubscribe_gpu(const std::string&) override { return 0; }
    bool start() override { return false; }
    void stop() override {}
    void close() override {}
    double interval() const override { return interval_; }
    Snapshot<SysSample> snapshot() const override { return nullptr; }
    Snapshot<GpuSample> gpu_snapshot() const override { return nullptr; }

  private:
    double interval_;
};

class IdleFps final : public FrameRateSlot {
  public:
    void sync(bool, bool, const std::string&, const std::string&) override {}
    void pause() override {}
    void release() override {}
    FpsPollResult poll() override { return {}; }
    std::string unavailable_reason() const override { return {}; }
    std::string reason() const override { return {}; }
    InfoSeg segment() const override {
        return {KIND_METRIC, FPS, "FPS", UNKNOWN_TEXT, "9999+", STATE_SAMPLING, 0, "", ""};
    }
};

class IdleSources final : public MetricSources {
  public:
    std::unique_ptr<NetSource> make_net_monitor(double interval) override {
        return std::make_unique<IdleNet>(interval);
    }
    std::unique_ptr<DeviceSource> make_sys_monitor(double interval) override {
        return std::make_unique<IdleDevice>(interval);
    }
    std::unique_ptr<FrameRateSlot> make_fps_slot() override { return std::make_unique<IdleFps>(); }
};

}  // namespace

std::shared_ptr<MetricSources> no_metric_sources() {
    return std::make_shared<IdleSources>();
}

}  // namespace pet::island
