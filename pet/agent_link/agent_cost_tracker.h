// What one agent turn cost, from the account balance before and after it:
// the chat service offers no usage counter reachable with a key, only the
// balance, and the balance is account-wide. The tracker keeps the
// snapshots and words the difference; its owner queries the balance.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace pet::agent_link {

// "本轮消费 ¥0.01", "本轮消费不足 ¥0.01", with "（含其他会话）" when
// another measured turn overlapped.
std::string format_cost(double delta, bool concurrent = false);

// Whether a provider's base URL names `api_host` or a host below it: the
// host decides, never the text elsewhere in the address (a path or query
// naming the host is another service).
bool base_url_on_host(const std::string& base_url, const std::string& api_host);

class AgentCostTracker {
  public:
    // Below this a difference is not measurable (the balance has cents).
    static constexpr double MIN_MEASURABLE = 0.005;

    // Wall-clock seconds; kept for the owner, no operation depends on it.
    explicit AgentCostTracker(std::function<double()> clock);

    void begin(const std::string& agent);
    // Ignored unless the agent's turn is being measured: a late answer of
    // a turn already over.
    void set_baseline(const std::string& agent, double total);
    void abort(const std::string& agent);
    // The text to show, or nothing without a starting balance.
    std::optional<std::string> finish(const std::string& agent, double total);
    bool is_tracking(const std::string& agent) const;
    // More than one agent's turn is being measured now.
    bool concurrent() const;
    void clear();

  private:
    void forget(const std::string& agent);

    std::function<double()> clock_;
    std::set<std::string> busy_;
    std::map<std::string, double> baselines_;
    // One flag for all: once two turns overlap, every turn ending before
    // the busy set is empty again may hold the other's spending.
    bool saw_concurrent_ = false;
};

}  // namespace pet::agent_link
