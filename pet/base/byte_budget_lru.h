// A least-recently-used cache under a hard budget of bytes. No locking of
// its own: users that share one cache between threads serialise access.
#pragma once

#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pet {

template <typename Key, typename Value>
class ByteBudgetLru {
  public:
    // Charged on top of the key's length for an entry put without a size.
    static constexpr long long OVERHEAD_ESTIMATE = 128;

    explicit ByteBudgetLru(long long max_bytes) : max_bytes_(std::max(1LL, max_bytes)) {}

    // A hit becomes the most recently used entry.
    std::optional<Value> get(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) {
            return std::nullopt;
        }
        entries_.splice(entries_.end(), entries_, found->second);
        return found->second->value;
    }

    // Inserts or replaces. An entry larger than the whole budget is not
    // stored (and an old entry of its key is gone), so one large item never
    // empties the cache of small ones.
    void put(const Key& key, Value value, std::optional<long long> byte_size = std::nullopt) {
        const long long size = std::max(1LL, byte_size ? *byte_size : default_size(key));
        pop(key);
        if (size > max_bytes_) {
            return;
        }
        entries_.push_back(Entry{key, std::move(value), size});
        index_[key] = std::prev(entries_.end());
        total_ += size;
        // Never evicts the entry just stored: it is the last one standing.
        while (total_ > max_bytes_ && entries_.size() > 1) {
            erase(entries_.begin());
        }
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

    void clear() {
        entries_.clear();
        index_.clear();
        total_ = 0;
    }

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

    void erase(Iterator it) {
        total_ -= it->bytes;
        index_.erase(it->key);
        entries_.erase(it);
    }

    long long max_bytes_;
    long long total_ = 0;
    std::list<Entry> entries_;
    std::map<Key, Iterator> index_;
};

}  // namespace pet
