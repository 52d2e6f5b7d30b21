// What one agent turn cost, as AgentLinkManager measures it: the account
// balance of the chat service at the turn's start and after its completion
// bubble, each read by a worker of its own, and the difference said in a
// bubble. Only the service with a balance query is measured.
#include <QString>

#include <cmath>
#include <exception>
#include <system_error>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/link_surface.h"
#include "pet/base/config_value_rules.h"
#include "pet/base/gui_delivered_worker.h"
#include "pet/base/logging.h"
#include "pet/config/config_view.h"

namespace pet::agent_link {
namespace {

constexpr int COST_BUBBLE_MS = 3600;
const QString BASELINE = QStringLiteral("baseline");
const QString DONE = QStringLiteral("done");

// An empty total is a zero balance; anything else that is not a finite
// number is no answer.
std::optional<double> balance_total(const std::string& text) {
    const QString trimmed = QString::fromStdString(text).trimmed();
    if (trimmed.isEmpty()) {
        return 0.0;
    }
    bool ok = false;
    const double total = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(total)) {
        return std::nullopt;
    }
    return total;
}

}  // namespace

bool AgentLinkManager::cost_enabled() const {
    return config::is_truthy(cfg_->get("agent_cost_enabled", false)) && cost_provider();
}

std::optional<chat::ProviderConfig> AgentLinkManager::cost_provider() const {
    if (!fetch_balance_ || balance_api_host_.isEmpty()) {
        return std::nullopt;
    }
    try {
        chat::ChatSettings settings = cfg_->chat_settings();
        const chat::ProviderConfig& provider = settings.active_config();
        if (!base_url_on_host(provider.base_url, balance_api_host_.toStdString())) {
            return std::nullopt;
        }
        chat::ProviderConfig copy = provider;
        copy.web_search = nullptr;  // it points into `settings`
        return copy;
    } catch (const std::exception& error) {
        log::debug(std::string("消费统计：读取对话设置失败：") + error.what());
        return std::nullopt;
    }
}

void AgentLinkManager::cost_note_start(const QString& agent) {
    if (!cost_enabled()) {
        return;
    }
    cost_.begin(agent.toStdString());
    query_cost_balance(agent, BASELINE);
}

void AgentLinkManager::query_cost_balance(const QString& agent, const QString& purpose) {
    const std::optional<chat::ProviderConfig> provider = cost_provider();
    if (!provider) {
        return;
    }
    std::string api_key;
    try {
        api_key = cfg_->resolve_api_key(*provider);
    } catch (const std::exception&) {
        // As good as no key.
    }
    if (api_key.empty()) {
        return;
    }
    // Never the island's cached balance: a turn often ends within its 30 s.
    auto job = [fetch = fetch_balance_, base_url = provider->base_url, api_key = std::move(api_key),
                verify_ssl = provider->verify_ssl, agent, purpose,
                this](const std::atomic<bool>& cancel) -> std::function<void()> {
        std::optional<double> total;
        try {
            total = balance_total(fetch(base_url, api_key, verify_ssl, cancel));
        } catch (...) {
            // Every failure ends alike: this turn shows no cost.
        }
        // Runs on the GUI thread only while the worker, a member of the
        // manager, still delivers.
        return [this, agent, purpose, total] { on_cost_balance(agent, purpose, total); };
    };
    try {
        if (!cost_worker_->start(std::move(job))) {
            cost_abort(agent);
        }
    } catch (const std::system_error&) {
        log::debug("消费统计：余额查询失败");
        cost_abort(agent);
    }
}

void AgentLinkManager::on_cost_balance(const QString& agent, const QString& purpose,
                                       std::optional<double> total) {
    if (!total) {
        log::debug("消费统计：余额查询失败");
        cost_abort(agent);
        return;
    }
    if (purpose == BASELINE) {
        cost_.set_baseline(agent.toStdString(), *total);
        log::info(QStringLiteral("消费统计：已记下 %1 本轮起始余额").arg(agent).toStdString());
        return;
    }
    settle_cost(agent, *total);
}

void AgentLinkManager::settle_cost(const QString& agent, double total) {
    const std::optional<std::string> note = cost_.finish(agent.toStdString(), total);
    if (!note) {
        return;
    }
    // Directly, not through the link bubble gate: the note follows the
    // completion bubble and must not be dropped for it.
    if (!surface_.offers_show_bubble()) {
        log::debug("消费统计：气泡显示失败");
        return;
    }
    log::info("消费统计：" + *note);
    surface_.show_bubble(QString::fromStdString(*note), COST_BUBBLE_MS);
}

void AgentLinkManager::cost_finish(const QString& agent) {
    if (!cost_enabled()) {
        cost_abort(agent);
        return;
    }
    if (!cost_.is_tracking(agent.toStdString())) {
        return;
    }
    query_cost_balance(agent, DONE);
}

void AgentLinkManager::cost_abort(const QString& agent) {
    cost_.abort(agent.toStdString());
}

void AgentLinkManager::stop_cost_worker(double bound_s) {
    cost_worker_->shutdown(bound_s);
}

}  // namespace pet::agent_link
