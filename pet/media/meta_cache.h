// Frame count and duration of media files, kept so that a clip rarely has
// to start a probe: a small in-memory LRU per process, and a JSON file in
// the per-user cache folder that every pet process of the user shares and
// that survives restarts. Keys are metadata keys (media_file_key.h).
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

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

class MetaFileCache {
  public:
    // The shared file in the per-user cache folder, bound at first use.
    static MetaFileCache& instance();

    // A cache kept in `file`; its folder is created private (0700).
    explicit MetaFileCache(std::filesystem::path file);

    // The validated member for `key`, from the process's copy.
    std::optional<MetaPair> lookup(const std::string& key);

    // Merges one member into the file under the cross-process lock, after
    // reading it afresh, so that pets saving at the same time keep each
    // other's members. A file-system error drops the save silently.
    void save_entry(const std::string& key, long long frames, double duration);

    // The process's copy (loaded, trimmed and pruned of members whose file
    // is gone on first use).
    json::Json snapshot();

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path lock_file() const;

  private:
    void ensure_loaded();
    json::Json read_file() const;
    int acquire_file_lock() const;  // -1 when not obtained within 1 s
    bool write_file(const json::Json& members) const;
    void prune_dead(json::Json& members);

    const std::filesystem::path file_;
    std::once_flag loaded_;
    std::mutex save_lock_;  // serialises saves inside the process
    std::mutex copy_lock_;  // guards copy_ and dead_keys_, held briefly
    json::Json copy_ = json::Json::object();
    std::set<std::string> dead_keys_;
};

}  // namespace pet::media
