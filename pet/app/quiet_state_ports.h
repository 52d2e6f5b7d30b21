// The shared do-not-disturb state as the bubble gates and the pet menu see
// it: one adapter for the process, reading the user's full-screen switch
// through a provider the program installs.
#pragma once

#include <functional>
#include <memory>

#include "pet/app/quiet_state.h"
#include "pet/bubble/quiet_state_port.h"
#include "pet/menu/menu_services.h"

namespace pet::app {

class QuietStatePorts final : public bubble::QuietStatePort, public menu::QuietModePort {
  public:
    explicit QuietStatePorts(QuietState& state, std::function<bool()> also_on_fullscreen = {});

    // The bubble gates.
    bool suppression_active(bool also_on_fullscreen) override;
    void remember(const QString& text) override;
    std::optional<QStringList> take_report() override;
    void ack_report() override;

    // The do-not-disturb menu.
    bool manual_active() override;
    QString remaining_label() override;
    int started_minutes() override;
    void start(int minutes) override;
    bool end_now() override;

    bool also_on_fullscreen() const { return !also_on_fullscreen_ || also_on_fullscreen_(); }

  private:
    QuietState& state_;
    std::function<bool()> also_on_fullscreen_;
};

// The process's adapter, installed once at start; null before (a pet host
// then holds nothing back).
void install_process_quiet_ports(std::shared_ptr<QuietStatePorts> ports);
QuietStatePorts* process_quiet_ports();

}  // namespace pet::app
