// The "查看天气" entry: one weather service for the process, made on first
// use, answering on the pet that asked.
#pragma once

#include <functional>
#include <memory>

#include "pet/app/app_services.h"

namespace pet::app {

class WeatherService {
  public:
    virtual ~WeatherService() = default;
    // Fetches the current city's weather and says it on `asking`'s pet
    // when the answer comes (nothing when that pet has gone).
    virtual void show_weather(std::function<PetHost*()> /*asking*/) {}
};

class WeatherSubsystem {
  public:
    virtual ~WeatherSubsystem() = default;
    virtual std::unique_ptr<WeatherService> make_service() {
        return std::make_unique<WeatherService>();
    }
};

class WeatherEntry final : public WeatherPort {
  public:
    WeatherEntry(std::shared_ptr<WeatherSubsystem> subsystem, std::function<bool()> module_active,
                 std::function<PetHost*()> default_host);
    void show() override { show_for({}); }
    void show_for(std::function<PetHost*()> asking) override;
    WeatherService* service() const { return service_.get(); }

  private:
    std::shared_ptr<WeatherSubsystem> subsystem_;
    std::function<bool()> module_active_;
    std::function<PetHost*()> default_host_;
    std::unique_ptr<WeatherService> service_;
};

}  // namespace pet::app
