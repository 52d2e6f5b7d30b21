#include "pet/agent_link/event_identity_ledger.h"

#include <algorithm>
#include <chrono>

#include "pet/base/monotonic_clock.h"

namespace pet::agent_link {

EventIdentityLedger::EventIdentityLedger(std::size_t max_entries, double ttl_s,
                                         std::function<double()> monotonic)
    : max_entries_(std::max<std::size_t>(1, max_entries)),
      ttl_s_(ttl_s),
      monotonic_(monotonic ? std::move(monotonic) : [] { return pet::monotonic_seconds(); }) {}

bool EventIdentityLedger::note(const std::string& key) {
    const double now = monotonic_();
    std::lock_guard guard(lock_);
    if (const auto found = index_.find(key); found != index_.end()) {
        if (now - found->second->second < ttl_s_) {
            return true;
        }
        order_.erase(found->second);
        index_.erase(found);
    }
    while (!order_.empty() && now - order_.front().second >= ttl_s_) {
        index_.erase(order_.front().first);
        order_.pop_front();
    }
    order_.emplace_back(key, now);
    index_[key] = std::prev(order_.end());
    while (order_.size() > max_entries_) {
        index_.erase(order_.front().first);
        order_.pop_front();
    }
    return false;
}

void EventIdentityLedger::clear() {
    std::lock_guard guard(lock_);
    order_.clear();
    index_.clear();
}

std::size_t EventIdentityLedger::size() const {
    std::lock_guard guard(lock_);
    return order_.size();
}

}  // namespace pet::agent_link
