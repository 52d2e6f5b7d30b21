#include "pet/monitors/system_metric_sources.h"

#include "pet/monitors/fps_slot.h"
#include "pet/monitors/net_monitor.h"
#include "pet/monitors/sys_monitor.h"

namespace pet::monitors {

std::unique_ptr<island::NetSource> SystemMetricSources::make_net_monitor(double interval) {
    return std::make_unique<NetMonitor>(interval);
}

std::unique_ptr<island::DeviceSource> SystemMetricSources::make_sys_monitor(double interval) {
    return std::make_unique<SysMonitor>(interval);
}

std::unique_ptr<island::FrameRateSlot> SystemMetricSources::make_fps_slot() {
    return std::make_unique<FpsSlot>();
}

}  // namespace pet::monitors
