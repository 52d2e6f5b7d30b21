// The island's metric sources over this machine's samplers.
#pragma once

#include <memory>

#include "pet/island/metric_sources.h"

namespace pet::monitors {

class SystemMetricSources final : public island::MetricSources {
  public:
    std::unique_ptr<island::NetSource> make_net_monitor(double interval) override;
    std::unique_ptr<island::DeviceSource> make_sys_monitor(double interval) override;
    std::unique_ptr<island::FrameRateSlot> make_fps_slot() override;
};

}  // namespace pet::monitors
