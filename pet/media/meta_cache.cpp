#include "pet/media/meta_cache.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pet/base/cache_dir.h"
#include "pet/base/file_bytes.h"
#include "pet/media/media_file_key.h"

namespace pet::media {
namespace fs = std::filesystem;
using json::Json;

namespace {

constexpr double LOCK_TIMEOUT_S = 1.0;
constexpr auto LOCK_POLL = std::chrono::milliseconds(5);
constexpr std::size_t MAX_FILE_BYTES = 32u * 1024 * 1024;

void trim_oldest(Json& members) {
    if (members.size() <= META_FILE_CACHE_MAX_ENTRIES) {
        return;
    }
    const std::size_t drop = members.size() - META_FILE_CACHE_MAX_ENTRIES;
    Json kept = Json::object();
    std::size_t index = 0;
    for (auto& [key, value] : members.items()) {
        if (index++ >= drop) {
            kept[key] = std::move(value);
        }
    }
    members = std::move(kept);
}

// Closes a descriptor on every exit of a scope; closing a lock file's
// descriptor releases its lock.
struct ClosingFd {
    int fd;
    ~ClosingFd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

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

MetaFileCache& MetaFileCache::instance() {
    static MetaFileCache cache(cache_dir_path() / META_CACHE_FILE_NAME);
    return cache;
}

MetaFileCache::MetaFileCache(fs::path file) : file_(std::move(file)) {}

fs::path MetaFileCache::lock_file() const {
    return fs::path(file_.string() + ".lock");
}

Json MetaFileCache::read_file() const {
    const FileBytes file = read_file_bytes(file_, MAX_FILE_BYTES);
    if (!file.ok()) {
        return Json::object();
    }
    try {
        Json members = json::parse(file.bytes);
        if (members.is_object()) {
            return members;
        }
    } catch (const std::exception&) {
    }
    return Json::object();  // unreadable or invalid: the next save replaces it
}

void MetaFileCache::prune_dead(Json& members) {
    std::map<fs::path, std::vector<std::string>> keys_by_dir;
    for (const auto& [key, value] : members.items()) {
        keys_by_dir[fs::path(meta_key_source_path(key)).parent_path()].push_back(key);
    }
    std::vector<std::string> dead;
    for (const auto& [dir, keys] : keys_by_dir) {
        // One listing per folder: far cheaper than examining every file.
        std::set<std::string> names;
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            names.insert(it->path().filename().string());
        }
        for (const std::string& key : keys) {
            if (ec || !names.count(fs::path(meta_key_source_path(key)).filename().string())) {
                dead.push_back(key);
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
        Json members = read_file();
        trim_oldest(members);
        std::lock_guard guard(copy_lock_);
        prune_dead(members);
        copy_ = std::move(members);
    });
}

std::optional<MetaPair> MetaFileCache::lookup(const std::string& key) {
    ensure_loaded();
    std::lock_guard guard(copy_lock_);
    const auto found = copy_.find(key);
    return found == copy_.end() ? std::nullopt : valid_meta_member(*found);
}

Json MetaFileCache::snapshot() {
    ensure_loaded();
    std::lock_guard guard(copy_lock_);
    return copy_;
}

int MetaFileCache::acquire_file_lock() const {
    const int fd =
        ::open(lock_file().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size == 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(fd, "", 1);  // one zero byte
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(LOCK_TIMEOUT_S);
    while (true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(LOCK_POLL);
    }
}

bool MetaFileCache::write_file(const Json& members) const {
    const std::string name = file_.stem().string() + "." + std::to_string(::getpid()) + ".tmp";
    const fs::path temp = file_.parent_path() / name;
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            ::unlink(temp.c_str());  // left by a crashed run of this pid, in our own folder
        }
    }
    if (fd < 0) {
        return false;
    }
    const bool written = write_all(fd, json::dump_compact(members));
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), file_.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void MetaFileCache::save_entry(const std::string& key, long long frames, double duration) {
    try {
        ensure_loaded();
        std::lock_guard save_guard(save_lock_);
        if (!ensure_private_dir(file_.parent_path())) {
            return;
        }
        // Without the lock the save still merges with the file as read now.
        const ClosingFd lock{acquire_file_lock()};
        Json members = read_file();
        {
            std::lock_guard guard(copy_lock_);
            dead_keys_.erase(key);  // the file is back: keep its new member
            for (const std::string& dead : dead_keys_) {
                members.erase(dead);
            }
        }
        Json& member = members[key];
        member = Json::object();
        member["frames"] = frames;
        member["duration"] = duration;
        trim_oldest(members);
        {
            std::lock_guard guard(copy_lock_);
            copy_ = members;
        }
        write_file(members);
    } catch (const std::exception&) {
        // A failed save only costs a later probe.
    }
}

}  // namespace pet::media
