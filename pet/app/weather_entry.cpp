#include "pet/app/weather_entry.h"

#include <utility>

#include "pet/base/logging.h"

namespace pet::app {

WeatherEntry::WeatherEntry(std::shared_ptr<WeatherSubsystem> subsystem,
                           std::function<bool()> module_active,
                           std::function<PetHost*()> default_host)
    : subsystem_(subsystem ? std::move(subsystem) : std::make_shared<WeatherSubsystem>()),
      module_active_(std::move(module_active)),
      default_host_(std::move(default_host)) {}

void WeatherEntry::show_for(std::function<PetHost*()> asking) {
    if (!module_active_ || !module_active_()) {
        log::info("天气模块未激活，忽略「查看天气」请求");
        return;
    }
    if (!service_) {
        service_ = subsystem_->make_service();
    }
    service_->show_weather(asking ? std::move(asking) : default_host_);
}

}  // namespace pet::app
