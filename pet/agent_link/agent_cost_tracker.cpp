#include "pet/agent_link/agent_cost_tracker.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace pet::agent_link {

std::string format_cost(double delta, bool concurrent) {
    std::string text;
    if (delta < AgentCostTracker::MIN_MEASURABLE) {
        text = "本轮消费不足 ¥0.01";
    } else {
        char amount[64];
        std::snprintf(amount, sizeof amount, "%.2f", delta);
        text = std::string("本轮消费 ¥") + amount;
    }
    if (concurrent) {
        text += "（含其他会话）";
    }
    return text;
}

bool base_url_on_host(const std::string& base_url, const std::string& api_host) {
    const QString wanted = QString::fromStdString(api_host).trimmed().toLower();
    if (wanted.isEmpty()) {
        return false;
    }
    const QUrl url(QString::fromStdString(base_url).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    const QString host = url.host().toLower();
    return host == wanted || host.endsWith(QLatin1Char('.') + wanted);
}

AgentCostTracker::AgentCostTracker(std::function<double()> clock) : clock_(std::move(clock)) {}

void AgentCostTracker::begin(const std::string& agent) {
    const bool other_busy = std::any_of(busy_.begin(), busy_.end(),
                                        [&agent](const std::string& key) { return key != agent; });
    busy_.insert(agent);
    if (other_busy) {
        saw_concurrent_ = true;
    }
    // A number from an earlier turn is never this turn's start.
    baselines_.erase(agent);
}

void AgentCostTracker::set_baseline(const std::string& agent, double total) {
    if (busy_.contains(agent)) {
        baselines_[agent] = total;
    }
}

void AgentCostTracker::forget(const std::string& agent) {
    busy_.erase(agent);
    baselines_.erase(agent);
    if (busy_.empty()) {
        saw_concurrent_ = false;
    }
}

void AgentCostTracker::abort(const std::string& agent) {
    forget(agent);
}

std::optional<std::string> AgentCostTracker::finish(const std::string& agent, double total) {
    const bool concurrent = saw_concurrent_;
    const auto found = baselines_.find(agent);
    const std::optional<double> baseline =
        found != baselines_.end() ? std::optional<double>(found->second) : std::nullopt;
    forget(agent);
    if (!baseline) {
        return std::nullopt;
    }
    return format_cost(std::max(0.0, *baseline - total), concurrent);
}

bool AgentCostTracker::is_tracking(const std::string& agent) const {
    return busy_.contains(agent);
}

bool AgentCostTracker::concurrent() const {
    return busy_.size() > 1;
}

void AgentCostTracker::clear() {
    busy_.clear();
    baselines_.clear();
    saw_concurrent_ = false;
}

}  // namespace pet::agent_link
