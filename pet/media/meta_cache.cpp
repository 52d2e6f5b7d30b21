#include "pet/media/meta_cache.h"

#include <cmath>
#include <iterator>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pet/base/cache_dir.h"
#include "pet/base/file_bytes.h"
#include "pet/base/file_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/media/media_file_key.h"

namespace pet::media {
namespace fs = std::filesystem;
using json::Json;

namespace {

constexpr double LOCK_TIMEOUT_S = 1.0;
constexpr double LOCK_POLL_S = 0.005;
constexpr std::size_t MAX_FILE_BYTES = 32u * 1024 * 1024;

}  // namespace

MetaMemoryCache& MetaMemoryCache::instance() {
    static MetaMemoryCache cache;
    return cache;
}

std::optional<MetaPair> MetaMemoryCache::get(const std::string& key) {
    std::lock_guard guard(lock_);
    return lru_.get(key);
}

void MetaMemoryCache::put(const std::string& key, MetaPair value) {
    std::lock_guard guard(lock_);
    lru_.put(key, value);
}

std::optional<MetaPair> valid_meta_member(const Json& member) {
    if (!member.is_object()) {
        return std::nullopt;
    }
    const auto frames = member.find("frames");
    const auto duration = member.find("duration");
    if (frames == member.end() || duration == member.end() || !frames->is_number() ||
        !duration->is_number()) {
        return std::nullopt;
    }
    const double count = frames->get<double>();
    const double seconds = duration->get<double>();
    if (!std::isfinite(count) || count != std::floor(count) || count < 1 ||
        count > static_cast<double>(META_MAX_FRAMES)) {
        return std::nullopt;
    }
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > META_MAX_DURATION_S) {
        return std::nullopt;
    }
    return MetaPair{static_cast<long long>(count), seconds};
}

MetaMembers::MetaMembers(Json document) {
    if (!document.is_object()) {
        return;
    }
    // The parsed object's names are unique already.
    for (auto& [key, value] : document.get_ref<Json::object_t&>()) {
        order_.emplace_back(key, std::move(value));
        index_.emplace(order_.back().first, std::prev(order_.end()));
    }
}

const Json* MetaMembers::find(std::string_view key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->second;
}

void MetaMembers::put(const std::string& key, Json value) {
    if (const auto found = index_.find(key); found != index_.end()) {
        found->second->second = std::move(value);
        return;
    }
    order_.emplace_back(key, std::move(value));
    index_.emplace(order_.back().first, std::prev(order_.end()));
}

void MetaMembers::erase(std::string_view key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
        return;
    }
    const auto member = found->second;
    index_.erase(found);  // before the list node that holds the key's text
    order_.erase(member);
}

void MetaMembers::trim_oldest(std::size_t max_entries) {
    while (order_.size() > max_entries) {
        index_.erase(order_.front().first);
        order_.pop_front();
    }
}

Json MetaMembers::to_json() const {
    Json document = Json::object();
    // Straight into the object's vector: its own insert would scan for
    // each name, which the names' uniqueness makes needless.
    auto& members = static_cast<Json::object_t::Container&>(document.get_ref<Json::object_t&>());
    members.reserve(order_.size());
    for (const auto& [key, value] : order_) {
        members.emplace_back(key, value);
    }
    return document;
}

MetaFileCache& MetaFileCache::instance() {
    static MetaFileCache cache(cache_dir_path() / META_CACHE_FILE_NAME);
    return cache;
}

MetaFileCache::MetaFileCache(fs::path file, std::size_t max_entries)
    : file_(std::move(file)), max_entries_(max_entries) {}

fs::path MetaFileCache::lock_file() const {
    return fs::path(file_.string() + ".lock");
}

MetaMembers MetaFileCache::read_file() const {
    const FileBytes file = read_file_bytes(file_, MAX_FILE_BYTES);
    if (!file.ok()) {
        return {};
    }
    try {
        return MetaMembers(json::parse(file.bytes));
    } catch (const std::exception&) {
        return {};  // unreadable or invalid: the next save replaces it
    }
}

void MetaFileCache::prune_dead(MetaMembers& members) {
    struct Named {
        std::string_view key;  // into `members`, which outlives this pass
        std::string file_name;
    };
    std::map<fs::path, std::vector<Named>> keys_by_dir;
    for (const auto& [key, value] : members.in_order()) {
        const fs::path source(meta_key_source_path(key));
        keys_by_dir[source.parent_path()].push_back({key, source.filename().string()});
    }
    std::vector<std::string> dead;
    for (const auto& [dir, keys] : keys_by_dir) {
        // One listing per folder: far cheaper than examining every file.
        std::unordered_set<std::string> names;
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            names.insert(it->path().filename().string());
        }
        for (const Named& named : keys) {
            if (ec || !names.count(named.file_name)) {
                dead.emplace_back(named.key);
            }
        }
    }
    for (const std::string& key : dead) {
        members.erase(key);
        dead_keys_.insert(key);
    }
}

void MetaFileCache::ensure_loaded() {
    std::call_once(loaded_, [this] {
        MetaMembers members = read_file();
        members.trim_oldest(max_entries_);
        std::lock_guard guard(copy_lock_);
        prune_dead(members);
        copy_ = std::move(members);
    });
}

std::optional<MetaPair> MetaFileCache::lookup(const std::string& key) {
    ensure_loaded();
    std::lock_guard guard(copy_lock_);
    const Json* found = copy_.find(key);
    return found == nullptr ? std::nullopt : valid_meta_member(*found);
}

Json MetaFileCache::snapshot() {
    ensure_loaded();
    std::lock_guard guard(copy_lock_);
    return copy_.to_json();
}

void MetaFileCache::save_entry(const std::string& key, long long frames, double duration) {
    if (!json::is_valid_utf8(key)) {
        return;
    }
    try {
        ensure_loaded();
        std::lock_guard save_guard(save_lock_);
        if (!ensure_private_dir(file_.parent_path())) {
            return;
        }
        // Without the lock the save still merges with the file as read now.
        const FileLock lock = FileLock::acquire(lock_file(), LOCK_TIMEOUT_S, LOCK_POLL_S);
        MetaMembers members = read_file();
        {
            std::lock_guard guard(copy_lock_);
            dead_keys_.erase(key);  // the file is back: keep its new member
            for (const std::string& dead : dead_keys_) {
                members.erase(dead);
            }
        }
        members.put(key, Json{{"frames", frames}, {"duration", duration}});
        members.trim_oldest(max_entries_);
        const std::string text = json::dump_compact(members.to_json());
        MetaMembers replaced;  // freed after the copy lock is let go
        {
            std::lock_guard guard(copy_lock_);
            replaced = std::exchange(copy_, std::move(members));
        }
        atomic_write_text(file_, text);
    } catch (const std::exception&) {
        // A failed save only costs a later probe.
    }
}

}  // namespace pet::media
