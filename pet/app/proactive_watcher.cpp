#include "pet/app/proactive_watcher.h"

#include <utility>

namespace pet::app {

ProxyProactiveHost::ProxyProactiveHost(MultiWindowProxy& proxy, std::function<bool()> chat_active,
                                       BusyAgentCheck busy_agent)
    : proxy_(proxy), chat_active_(std::move(chat_active)), busy_agent_(std::move(busy_agent)) {}

bool ProxyProactiveHost::busy_agent_owns_process(const std::string& process,
                                                 const std::string& title) const {
    return busy_agent_ && busy_agent_(process, title);
}

bool ProxyProactiveHost::is_visible() const {
    return proxy_.is_visible();
}

bool ProxyProactiveHost::interacting() const {
    return proxy_.dragging() || proxy_.physics_mode().has_value() ||
           proxy_.click_effect_phase() > 0.0;
}

bool ProxyProactiveHost::mouse_through() const {
    return proxy_.mouse_through();
}

void ProxyProactiveHost::hold_bubble(double seconds) {
    proxy_.hold_bubble(seconds);
}

void ProxyProactiveHost::show_bubble(const QString& text, int duration_ms) {
    proxy_.show_bubble(text, duration_ms);
}

bool ProxyProactiveHost::quiet_blocked() const {
    return proxy_.quiet_blocked();
}

void ProxyProactiveHost::defer_quiet(const QString& text) {
    proxy_.defer_quiet(text);
}

bool ProxyProactiveHost::offers_look_sync() const {
    return chat_active_ && chat_active_();
}

void ProxyProactiveHost::on_look_synced(const QString& user_text, const QString& reply) {
    proxy_.on_look_synced(user_text, reply);
}

AppProactiveWatcher::AppProactiveWatcher(Deps deps) : deps_(std::move(deps)) {}

AppProactiveWatcher::~AppProactiveWatcher() = default;

void AppProactiveWatcher::attach(MultiWindowProxy& window) {
    host_ = std::make_unique<ProxyProactiveHost>(window, deps_.chat_active,
                                                 deps_.busy_agent_owns_process);
    proactive::ProactiveWatcherDeps deps;
    deps.host = host_.get();
    deps.config = deps_.config;
    deps.pet_name = deps_.pet_name;
    watcher_ = std::make_unique<proactive::ProactiveScreenWatcher>(std::move(deps));
}

void AppProactiveWatcher::apply_config() {
    if (watcher_) {
        watcher_->apply_config();
    }
}

void AppProactiveWatcher::stop_all() {
    if (watcher_) {
        watcher_->stop_all();
    }
}

}  // namespace pet::app
