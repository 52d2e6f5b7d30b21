#include "pet/base/config_write_lock.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "pet/base/file_lock.h"
#include "pet/base/logging.h"
#include "pet/base/os_error_text.h"

namespace pet {
namespace fs = std::filesystem;

namespace {

struct Holder {
    std::thread::id owner;
    int depth = 0;
    FileLock lock;
};

// Process-wide: which thread holds which directory, and the condition that
// wakes same-process waiters as soon as a holder lets go.
struct LockTable {
    std::mutex guard;
    std::condition_variable released;
    std::unordered_map<std::string, Holder> holders;
};

LockTable& lock_table() {
    static LockTable* table = new LockTable;  // never destroyed: locks may be released during exit
    return *table;
}

// Absolute and lexically normalised; symbolic links are deliberately not
// resolved, so a directory reached through a link is another key.
fs::path directory_key_path(const fs::path& config_dir) {
    fs::path normal = fs::absolute(config_dir).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();  // "a/b/" and "a/b" are one directory
    }
    return normal;
}

// The lock file's folder must exist before the first attempt.
void ensure_lock_folder(const fs::path& lock_path) {
    std::error_code ec;
    fs::create_directories(lock_path.parent_path(), ec);
    if (ec) {
        throw ConfigWriteError("无法打开写锁文件 " + lock_path.string() + ": " +
                               errno_text(ec.value()));
    }
}

}  // namespace

fs::path write_lock_path(const fs::path& config_dir) {
    return config_dir / LOCK_FILENAME;
}

config_write_lock::config_write_lock(const fs::path& config_dir, double timeout, double poll) {
    using Clock = std::chrono::steady_clock;
    // Bounded so that the chrono conversions below stay defined.
    const double timeout_s = timeout > 0 ? std::min(timeout, 1e7) : 0.0;
    const double poll_s = poll >= 0.001 ? std::min(poll, 1e7) : 0.001;
    const auto to_duration = [](double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    const auto deadline = Clock::now() + to_duration(timeout_s);

    const fs::path directory = directory_key_path(config_dir);
    key_ = directory.string();
    lock_path_ = write_lock_path(directory);

    LockTable& table = lock_table();
    std::unique_lock guard(table.guard);
    if (auto it = table.holders.find(key_);
        it != table.holders.end() && it->second.owner == std::this_thread::get_id()) {
        ++it->second.depth;
        return;
    }
    ensure_lock_folder(lock_path_);
    for (;;) {
        // A fresh descriptor per attempt: flock() treats it as a competitor
        // even against another descriptor of this process, which is what
        // makes a second thread wait.
        FileLock attempt = FileLock::try_once(lock_path_);
        if (attempt.held()) {
            table.holders.emplace(key_, Holder{std::this_thread::get_id(), 1, std::move(attempt)});
            return;
        }
        const int error = attempt.error();
        if (error == ENOLCK || error == EINVAL || error == EBADF) {
            throw ConfigWriteError("文件锁原语失败（" + lock_path_.string() +
                                   "）: " + errno_text(error));
        }
        if (error != EWOULDBLOCK && error != EAGAIN && error != EINTR) {
            // Anything else is open() refusing the file.
            throw ConfigWriteError("无法打开写锁文件 " + lock_path_.string() + ": " +
                                   errno_text(error));
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            throw WriteLockTimeout("等目录写锁超时（" + lock_path_.string() +
                                   "）：另一个进程/线程仍在写");
        }
        table.released.wait_for(guard, std::min(to_duration(poll_s), deadline - now));
    }
}

config_write_lock::~config_write_lock() {
    LockTable& table = lock_table();
    std::lock_guard guard(table.guard);
    auto it = table.holders.find(key_);
    if (it == table.holders.end()) {
        return;
    }
    if (--it->second.depth > 0) {
        return;  // an outer scope of this thread still holds it
    }
    FileLock held = std::move(it->second.lock);
    table.holders.erase(it);
    if (const int error = held.release(); error != 0) {
        try {
            log::warning("释放目录写锁失败（照常关闭 fd 释放）: " + key_ + "\n" +
                         errno_text(error));
        } catch (...) {
            // Logging must not turn a release into a crash; closing frees the lock anyway.
        }
    }
    table.released.notify_all();
}

}  // namespace pet
