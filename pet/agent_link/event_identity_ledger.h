// The bounded, expiring memory of event identities that lets a monitor
// deliver each logical event once. In memory only: a duplicate that comes
// after the time to live, or after a restart, is delivered again.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace pet::agent_link {

class EventIdentityLedger {
  public:
    // `monotonic` gives seconds.
    explicit EventIdentityLedger(std::size_t max_entries = 512, double ttl_s = 900.0,
                                 std::function<double()> monotonic = {});

    // True when `key` was first noted less than the time to live ago (its
    // time is not refreshed); otherwise records it and gives false.
    bool note(const std::string& key);
    void clear();
    std::size_t size() const;

  private:
    const std::size_t max_entries_;
    const double ttl_s_;
    const std::function<double()> monotonic_;
    mutable std::mutex lock_;
    std::list<std::pair<std::string, double>> order_;  // oldest first
    std::unordered_map<std::string, std::list<std::pair<std::string, double>>::iterator> index_;
};

}  // namespace pet::agent_link
