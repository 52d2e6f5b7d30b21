#include "pet/app/app_agent_link.h"

#include "pet/agent_link/agent_link_manager.h"
#include "pet/app/effect_player.h"
#include "pet/chat/request_fields.h"
#include "pet/config/config_view.h"
#include "pet/island/balance_fetch.h"

namespace pet::app {

void ProxyLinkSurface::show_bubble(const QString& text, int duration_ms) {
    proxy_.show_bubble(text, duration_ms);
}

bool ProxyLinkSurface::redirect_hidden_bubble(const QString& text, int) {
    return island_ && !proxy_.is_visible() && island_(text);
}

bool ProxyLinkSurface::alert_pending() const {
    return proxy_.alert_current().has_value() || proxy_.alert_queue_pending();
}

void ProxyLinkSurface::set_link_next_provider(std::function<std::optional<QString>()> provider) {
    proxy_.set_link_next_provider([provider] { return provider().value_or(QString()); });
}

bool ProxyLinkSurface::show_alert(const agent_link::AlertSpec& alert,
                                  std::function<void()> on_button) {
    bubble::AlertRequest request;
    request.text = alert.text;
    request.duration_ms = alert.duration_ms;
    request.sticky = alert.sticky;
    request.id = alert.id;
    request.priority = alert.priority;
    request.alert_type = alert.alert_type;
    request.metadata = alert.metadata;
    if (!alert.button.isEmpty()) {
        request.buttons.push_back({alert.button, std::move(on_button)});
    }
    return proxy_.show_alert(request);
}

QStringList ProxyLinkSurface::acts() const {
    return proxy_.cats().value(QStringLiteral("acts")).toStringList();
}

QStringList ProxyLinkSurface::idles() const {
    return proxy_.cats().value(QStringLiteral("idles")).toStringList();
}

AppAgentLink::AppAgentLink(std::shared_ptr<ConfigView> config,
                           ProxyLinkSurface::IslandFeedback island, HostLink host)
    : config_(std::move(config)), island_(std::move(island)), host_(std::move(host)) {}

AppAgentLink::~AppAgentLink() = default;

void AppAgentLink::attach(MultiWindowProxy& window) {
    if (manager_) {
        return;
    }
    surface_ = std::make_unique<ProxyLinkSurface>(window, island_);
    agent_link::AgentLinkManagerDeps deps;
    deps.surface = surface_.get();
    deps.cfg = config_;
    deps.play_sound = [this](const QString& path, double volume) {
        if (!sounds_) {
            sounds_ = std::make_unique<EffectPlayer>();
        }
        return sounds_->play_sound(path, volume);
    };
    deps.kyv_port_serves_host = host_.port_serves_host;
    // The turn's cost asks the balance past the island's cache.
    deps.fetch_balance = [](const std::string& base_url, const std::string& api_key,
                            bool verify_ssl, const std::atomic<bool>& cancel) {
        return island::fetch_balance(base_url, api_key, verify_ssl, island::BALANCE_TIMEOUT_MS,
                                     &cancel)
            .total;
    };
    deps.balance_api_host =
        QString::fromUtf8(chat::DEEPSEEK_API_DOMAIN.data(), int(chat::DEEPSEEK_API_DOMAIN.size()));
    manager_ = std::make_unique<agent_link::AgentLinkManager>(std::move(deps));
    if (host_.show_state) {
        QObject::connect(manager_.get(), &agent_link::AgentLinkManager::kyv_state_changed,
                         manager_.get(),
                         [show = host_.show_state](const QString&, const QString& island_state) {
                             show(island_state);
                         });
    }
}

void AppAgentLink::redeliver_pending_requests() {
    if (manager_ && !manager_->is_shut_down()) {
        manager_->redeliver_pending_interactions();
    }
}

std::function<QString()> AppAgentLink::next_animation_provider() {
    if (!manager_) {
        return {};
    }
    return [manager = manager_.get()] { return manager->next_busy_anim().value_or(QString()); };
}

std::optional<bool> AppAgentLink::set_enabled(const QString& agent_key, bool enabled) {
    if (!manager_ || manager_->is_shut_down()) {
        return std::nullopt;
    }
    return manager_->set_enabled(agent_key, enabled);
}

bool AppAgentLink::busy_agent_owns_process(const QString& process, const QString& title) const {
    return manager_ && manager_->busy_agent_owns_process(process, title);
}

void AppAgentLink::shutdown() {
    if (manager_) {
        manager_->shutdown();
    }
}

}  // namespace pet::app
