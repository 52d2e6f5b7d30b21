// Frame count and duration of media files, kept so that a clip rarely has
// to start a probe: a small in-memory LRU per process, and a JSON file in
// the per-user cache folder that every pet process of the user shares and
// that survives restarts. Keys are metadata keys (media_file_key.h).
#pragma once

#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "pet/base/byte_budget_lru.h"
#include "pet/base/json_dialect.h"

namespace pet::media {

inline constexpr long long META_CACHE_BUDGET_BYTES = 524288;
inline constexpr std::size_t META_FILE_CACHE_MAX_ENTRIES = 20000;
inline constexpr const char* META_CACHE_FILE_NAME = "kyv-pet-media-meta-cache.json";
// Bounds of values taken from the shared file.
inline constexpr long long META_MAX_FRAMES = 10000000;
inline constexpr double META_MAX_DURATION_S = 604800.0;

struct MetaPair {
    long long frames = 0;
    double duration = 0.0;
    bool operator==(const MetaPair&) const = default;
};

// The memory cache: each entry is charged its key's length plus 128 bytes.
// Thread-safe (the GUI thread, warm workers and probe threads share it).
class MetaMemoryCache {
  public:
    static MetaMemoryCache& instance();
    std::optional<MetaPair> get(const std::string& key);
    void put(const std::string& key, MetaPair value);

  private:
    std::mutex lock_;
    ByteBudgetLru<std::string, MetaPair> lru_{META_CACHE_BUDGET_BYTES};
};

// A member of the file taken as usable: frames a whole number 1..max,
// duration finite in (0, max]. Anything else is ignored.
std::optional<MetaPair> valid_meta_member(const json::Json& member);

// The members of the cache file in file order, oldest first, found by key
// without a scan. A full cache is read, merged, trimmed and written while
// the cross-process lock is held, so every step stays linear in its size.
// Move-only: the index points into the member list.
class MetaMembers {
  public:
    MetaMembers() = default;
    // The members of a parsed file; anything but an object gives none.
    explicit MetaMembers(json::Json document);
    MetaMembers(MetaMembers&&) = default;
    MetaMembers& operator=(MetaMembers&&) = default;

    std::size_t size() const { return order_.size(); }
    const json::Json* find(std::string_view key) const;
    // A new key goes last; a known one keeps its place (the file's order
    // is the order of first saves).
    void put(const std::string& key, json::Json value);
    void erase(std::string_view key);
    // Drops the oldest members until at most `max_entries` are left.
    void trim_oldest(std::size_t max_entries);

    const std::list<std::pair<std::string, json::Json>>& in_order() const { return order_; }
    json::Json to_json() const;

  private:
    std::list<std::pair<std::string, json::Json>> order_;
    std::unordered_map<std::string_view, std::list<std::pair<std::string, json::Json>>::iterator>
        index_;
};

class MetaFileCache {
  public:
    // The shared file in the per-user cache folder, bound at first use.
    static MetaFileCache& instance();

    // A cache kept in `file` with at most `max_entries` members; its folder
    // is created private (0700).
    explicit MetaFileCache(std::filesystem::path file,
                           std::size_t max_entries = META_FILE_CACHE_MAX_ENTRIES);

    // The validated member for `key`, from the process's copy.
    std::optional<MetaPair> lookup(const std::string& key);

    // Merges one member into the file under the cross-process lock, after
    // reading it afresh, so that pets saving at the same time keep each
    // other's members. A file-system error drops the save silently, and so
    // does a key that is not valid UTF-8 (the file could not give it back).
    void save_entry(const std::string& key, long long frames, double duration);

    // The process's copy (loaded, trimmed and pruned of members whose file
    // is gone on first use).
    json::Json snapshot();

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path lock_file() const;

  private:
    void ensure_loaded();
    MetaMembers read_file() const;
    void prune_dead(MetaMembers& members);

    const std::filesystem::path file_;
    const std::size_t max_entries_;
    std::once_flag loaded_;
    std::mutex save_lock_;  // serialises saves inside the process
    std::mutex copy_lock_;  // guards copy_ and dead_keys_, held briefly
    MetaMembers copy_;
    std::set<std::string> dead_keys_;
};

}  // namespace pet::media
