// The process's agent link manager over the shared services' proxy: the
// proxy in the manager's surface terms, and the port the shared wrapper
// drives. Built by the shared services only while the feature module is
// active.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "pet/agent_link/link_surface.h"
#include "pet/app/shared_subsystems.h"

namespace pet {
class ConfigView;
}

namespace pet::agent_link {
class AgentLinkManager;
}

namespace pet::overlay {
class SoundEffects;
}

namespace pet::app {

// Presents on every pet the proxy reaches now.
class ProxyLinkSurface final : public agent_link::LinkSurface {
  public:
    // `island`: takes a text while no pet is seen; true when it did.
    using IslandFeedback = std::function<bool(const QString&)>;
    ProxyLinkSurface(MultiWindowProxy& proxy, IslandFeedback island)
        : proxy_(proxy), island_(std::move(island)) {}

    std::optional<bool> visible() const override { return proxy_.is_visible(); }
    bool offers_show_bubble() const override { return true; }
    void show_bubble(const QString& text, int duration_ms) override;
    bool redirect_hidden_bubble(const QString& text, int duration_ms) override;
    bool alert_pending() const override;
    bool sticky_bubble_active() const override { return proxy_.sticky_bubble_active(); }
    bool bubble_reserved() const override { return proxy_.bubble_reserved(); }
    void request_link_anim(const QString& name) override { proxy_.request_link_anim(name); }
    bool offers_request_link_idle() const override { return true; }
    void request_link_idle() override { proxy_.request_link_idle(); }
    void clear_pending_link_anim() override { proxy_.clear_pending_link_anim(); }
    void set_link_next_provider(std::function<std::optional<QString>()> provider) override;
    QStringList acts() const override;
    QStringList idles() const override;
    void mark_activity() override { proxy_.mark_activity(); }
    bool offers_alerts() const override { return true; }
    bool show_alert(const agent_link::AlertSpec& alert, std::function<void()> on_button) override;
    void resolve_alert(const QString& id) override { proxy_.resolve_alert(id); }
    void clear_alerts() override { proxy_.clear_alerts(); }
    void hide_bubble() override { proxy_.hide_bubble(); }
    std::optional<bool> presentation_target() const override {
        return proxy_.has_presentation_target();
    }

  private:
    MultiWindowProxy& proxy_;
    IslandFeedback island_;
};

class AppAgentLink final : public AgentLinkManagerPort {
  public:
    // What the program hands the host's link: whether a listener on a host
    // port may be the host (any thread), and where its converged state goes.
    struct HostLink {
        std::function<bool(int port)> port_serves_host;
        std::function<void(const QString& state)> show_state;
    };
    AppAgentLink(std::shared_ptr<ConfigView> config, ProxyLinkSurface::IslandFeedback island,
                 HostLink host = {});
    ~AppAgentLink() override;

    void attach(MultiWindowProxy& window) override;
    void redeliver_pending_requests() override;
    std::function<QString()> next_animation_provider() override;
    std::optional<bool> set_enabled(const QString& agent_key, bool enabled) override;
    bool busy_agent_owns_process(const QString& process, const QString& title) const override;
    void shutdown() override;

    agent_link::AgentLinkManager* manager() const { return manager_.get(); }

  private:
    std::shared_ptr<ConfigView> config_;
    ProxyLinkSurface::IslandFeedback island_;
    HostLink host_;
    std::unique_ptr<ProxyLinkSurface> surface_;
    // Made at the first sound: a machine that never plays one opens no
    // audio output.
    std::unique_ptr<overlay::SoundEffects> sounds_;
    std::unique_ptr<agent_link::AgentLinkManager> manager_;
};

}  // namespace pet::app
