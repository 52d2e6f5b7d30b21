// The process's proactive screen watcher, presenting on the pets through
// the multi-window proxy. Built by the shared services only while the
// feature module is active.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pet/app/shared_subsystems.h"
#include "pet/config/config_view.h"
#include "pet/proactive/proactive_screen_watcher.h"

namespace pet::app {

// The proxy in the watcher's terms.
class ProxyProactiveHost final : public proactive::ProactiveHost {
  public:
    // `chat_active`: whether comments are copied into the chat session.
    using BusyAgentCheck = std::function<bool(const std::string&, const std::string&)>;
    ProxyProactiveHost(MultiWindowProxy& proxy, std::function<bool()> chat_active,
                       BusyAgentCheck busy_agent = {});

    bool is_visible() const override;
    bool interacting() const override;
    bool mouse_through() const override;
    bool busy_agent_owns_process(const std::string& process,
                                 const std::string& title) const override;
    void hold_bubble(double seconds) override;
    void show_bubble(const QString& text, int duration_ms) override;
    bool quiet_blocked() const override;
    void defer_quiet(const QString& text) override;
    bool offers_look_sync() const override;
    void on_look_synced(const QString& user_text, const QString& reply) override;

  private:
    MultiWindowProxy& proxy_;
    std::function<bool()> chat_active_;
    BusyAgentCheck busy_agent_;
};

class AppProactiveWatcher final : public ProactiveWatcherPort {
  public:
    struct Deps {
        std::shared_ptr<ConfigView> config;
        std::function<std::string()> pet_name;
        std::function<bool()> chat_active;
        // Whether a busy coding agent owns a window; empty: none does.
        ProxyProactiveHost::BusyAgentCheck busy_agent_owns_process;
    };
    explicit AppProactiveWatcher(Deps deps);
    ~AppProactiveWatcher() override;

    void attach(MultiWindowProxy& window) override;
    void apply_config() override;
    void stop_all() override;
    proactive::ProactiveScreenWatcher* watcher() const { return watcher_.get(); }

  private:
    Deps deps_;
    std::unique_ptr<ProxyProactiveHost> host_;
    std::unique_ptr<proactive::ProactiveScreenWatcher> watcher_;
};

}  // namespace pet::app
