// A least-recently-used cache under a budget of bytes, with pins (entries
// that eviction passes over) and a callback for every entry the budget
// evicts. No locking of its own: users that share one cache between threads
// serialise access, and the callback runs under whatever lock they hold, so
// it only records what it is given.
#pragma once

#include <algorithm>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pet {

template <typename Key, typename Value, typename Compare = std::less<Key>>
struct ByteBudgetRules {
    // The smallest budget the cache takes; a lower one is raised to it.
    long long min_budget = 1;
    // An entry larger than the whole budget is not stored (and an old entry
    // of its key is gone), so one large item never empties the cache of
    // small ones. Otherwise it is stored and stays while it is alone.
    bool refuse_oversize = true;
    // Pinned entries are never evicted, so pins can hold the cache over its
    // budget. Otherwise the budget is hard: pins protect only while an
    // unpinned entry can go instead, then the least recently used pinned
    // entry goes.
    bool pins_hold = true;
    // Protection that lives in the value rather than in a pin of the key
    // (asked at every eviction, so it may change between calls).
    std::function<bool(const Key&, const Value&)> pinned;
    // Called for each entry the budget evicts; not for pop, replacement or
    // clear.
    std::function<void(const Key&, Value&&)> on_evict;
};

template <typename Key, typename Value, typename Compare = std::less<Key>>
class ByteBudgetLru {
  public:
    using Rules = ByteBudgetRules<Key, Value, Compare>;

    // Charged on top of the key's length for an entry put without a size.
    static constexpr long long OVERHEAD_ESTIMATE = 128;

    explicit ByteBudgetLru(long long max_bytes, Rules rules = {})
        : rules_(std::move(rules)), max_bytes_(std::max(rules_.min_budget, max_bytes)) {}

    // A hit becomes the most recently used entry.
    std::optional<Value> get(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) {
            return std::nullopt;
        }
        entries_.splice(entries_.end(), entries_, found->second);
        return found->second->value;
    }

    // Makes the entry the most recently used one; false when absent.
    bool touch(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) {
            return false;
        }
        entries_.splice(entries_.end(), entries_, found->second);
        return true;
    }

    // Inserts or replaces as the most recently used entry, then evicts down
    // to the budget. The entry just stored goes only when every older one
    // is pinned, and never while it is the last one standing.
    void put(const Key& key, Value value, std::optional<long long> byte_size = std::nullopt) {
        const long long size = std::max(0LL, byte_size ? *byte_size : default_size(key));
        pop(key);
        if (rules_.refuse_oversize && size > max_bytes_) {
            return;
        }
        entries_.push_back(Entry{key, std::move(value), size});
        index_.emplace(key, std::prev(entries_.end()));
        total_ += size;
        trim();
    }

    std::optional<Value> pop(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) {
            return std::nullopt;
        }
        Value value = std::move(found->second->value);
        erase(found->second);
        return value;
    }

    // Removes every entry the predicate holds for, without the callback;
    // returns how many went.
    template <typename Predicate>
    std::size_t erase_if(Predicate predicate) {
        std::size_t removed = 0;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (predicate(std::as_const(it->key), std::as_const(it->value))) {
                erase(it++);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed;
    }

    // Drops the entries; pins stay with their keys.
    void clear() {
        entries_.clear();
        index_.clear();
        total_ = 0;
    }

    // A pin belongs to the key, stored or not: a key pinned before its first
    // put is protected from then on.
    void pin(const Key& key) { pins_.insert(key); }
    void unpin(const Key& key) { pins_.erase(key); }
    bool is_pinned(const Key& key) const { return pins_.count(key) != 0; }

    // Takes effect at the next put: nothing is evicted now.
    void set_max_bytes(long long max_bytes) { max_bytes_ = std::max(rules_.min_budget, max_bytes); }

    std::size_t size() const { return entries_.size(); }
    bool contains(const Key& key) const { return index_.count(key) != 0; }
    // Least to most recently used; the order is not changed.
    std::vector<Key> keys() const {
        std::vector<Key> keys;
        for (const Entry& entry : entries_) {
            keys.push_back(entry.key);
        }
        return keys;
    }
    long long total_bytes() const { return total_; }
    long long max_bytes() const { return max_bytes_; }

  private:
    struct Entry {
        Key key;
        Value value;
        long long bytes;
    };
    using Iterator = typename std::list<Entry>::iterator;

    static long long default_size(const Key& key) {
        if constexpr (requires { std::size(key); }) {
            return static_cast<long long>(std::size(key)) + OVERHEAD_ESTIMATE;
        } else {
            return OVERHEAD_ESTIMATE;
        }
    }

    bool protected_entry(const Entry& entry) const {
        return pins_.count(entry.key) != 0 ||
               (rules_.pinned && rules_.pinned(entry.key, entry.value));
    }

    void trim() {
        while (total_ > max_bytes_ && entries_.size() > 1) {
            auto victim =
                std::find_if(entries_.begin(), entries_.end(),
                             [this](const Entry& entry) { return !protected_entry(entry); });
            if (victim == entries_.end()) {
                if (rules_.pins_hold) {
                    return;  // only pinned entries left: the budget gives way
                }
                victim = entries_.begin();
            }
            evict(victim);
        }
    }

    void evict(Iterator it) {
        Entry gone = std::move(*it);
        total_ -= gone.bytes;
        index_.erase(gone.key);
        entries_.erase(it);
        if (rules_.on_evict) {
            rules_.on_evict(gone.key, std::move(gone.value));
        }
    }

    void erase(Iterator it) {
        total_ -= it->bytes;
        index_.erase(it->key);
        entries_.erase(it);
    }

    Rules rules_;
    long long max_bytes_;
    long long total_ = 0;
    std::list<Entry> entries_;
    std::map<Key, Iterator, Compare> index_;
    std::set<Key, Compare> pins_;
};

}  // namespace pet
