// The file interpretation's host in the running program: the main pet's
// configuration, and the pets that present now through the one
// multi-window proxy, asked afresh at every call.
#pragma once

#include <functional>

#include "pet/file_interpret/interpret_host.h"

namespace pet::app {

class MultiWindowProxy;

class ProxyInterpretHost final : public file_interpret::InterpretHost {
  public:
    // Either may answer null: nothing is read or shown then.
    ProxyInterpretHost(std::function<ConfigView*()> config,
                       std::function<MultiWindowProxy*()> proxy)
        : config_(std::move(config)), proxy_(std::move(proxy)) {}

    ConfigView* cfg() override { return config_ ? config_() : nullptr; }
    bool show_alert(const bubble::AlertRequest& request) override;
    void resolve_alert(const QString& alert_id) override;
    void show_bubble(const QString& text, int duration_ms) override;

  private:
    MultiWindowProxy* proxy() const { return proxy_ ? proxy_() : nullptr; }

    std::function<ConfigView*()> config_;
    std::function<MultiWindowProxy*()> proxy_;
};

}  // namespace pet::app
