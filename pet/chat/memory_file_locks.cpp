#include "pet/chat/memory_file_locks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "pet/base/logging.h"
#include "pet/base/temp_file_guard.h"

namespace pet::chat {

namespace fs = std::filesystem;
namespace log = pet::log;

namespace {

constexpr double LOCK_POLL_S = 0.01;

template <typename Lock>
std::shared_ptr<Lock> table_lock(const fs::path& path) {
    static std::mutex guard;
    static std::map<std::string, std::weak_ptr<Lock>> table;
    const std::string key = lock_key(path);
    std::lock_guard<std::mutex> hold(guard);
    if (auto alive = table[key].lock()) {
        return alive;
    }
    // Drop the entries nobody holds any more, so the table stays small.
    std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
    auto made = std::make_shared<Lock>();
    table[key] = made;
    return made;
}

void sleep_for(const SleepFunction& sleep, double seconds) {
    if (sleep) {
        sleep(seconds);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

std::string error_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::string fill_template(const std::string& pattern, std::initializer_list<std::string> values) {
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

fs::path resolved(const fs::path& path) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(path, ignored);
    fs::path out = fs::weakly_canonical(absolute, ignored);
    if (ignored) {
        out = absolute.lexically_normal();
    }
    return out;
}

std::string lock_key(const fs::path& path) {
    return resolved(path).generic_string();
}

std::shared_ptr<std::recursive_mutex> lock_for(const fs::path& path) {
    return table_lock<std::recursive_mutex>(path);
}

std::shared_ptr<std::mutex> io_lock_for(const fs::path& path) {
    return table_lock<std::mutex>(path);
}

fs::path lock_path_for(const fs::path& path) {
    fs::path lock = resolved(path);
    lock += ".lock";
    return lock;
}

MemoryFileOps MemoryFileOps::system() {
    MemoryFileOps ops;
    ops.probe = [](const fs::path& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
    };
    ops.read = [](const fs::path& path) { return read_file_bytes(path); };
    ops.replace = rename_move;
    ops.remove = [](const fs::path& path) {
        if (::unlink(path.c_str()) != 0) {
            throw fs::filesystem_error("unlink", path,
                                       std::error_code(errno, std::generic_category()));
        }
    };
    return ops;
}

bool probe_means_absent(int error) {
    return error == ENOENT || error == ENOTDIR || error == EBADF || error == ELOOP;
}

void retry_with_narrow_lock(std::mutex& io_lock, const std::function<void()>& step, int attempts,
                            const SleepFunction& sleep) {
    const int tries = std::max(1, attempts);
    double delay = MEMORY_RETRY_BASE_DELAY_S;
    for (int attempt = 1;; ++attempt) {
        try {
            std::lock_guard<std::mutex> hold(io_lock);
            step();
            return;
        } catch (const std::system_error& e) {
            if (attempt >= tries || !is_sharing_conflict(e.code())) {
                throw;
            }
        }
        sleep_for(sleep, delay);
        delay = std::min(delay * 2, MEMORY_RETRY_MAX_DELAY_S);
    }
}

StrictRead read_entries_strict(const fs::path& path, std::mutex& io_lock,
                               const StrictReadWording& wording, const MemoryFileOps& ops) {
    StrictRead out;
    if (const int probe = ops.probe(path); probe != 0) {
        if (!probe_means_absent(probe)) {
            log::warning(fill_template(wording.probe_failed, {path.string(), error_text(probe)}));
            out.failed = true;
        }
        return out;
    }
    FileBytes file;
    try {
        retry_with_narrow_lock(
            io_lock,
            [&] {
                file = ops.read(path);
                if (file.status == FileBytes::Status::Unreadable) {
                    throw std::system_error(
                        std::error_code(file.error_number, std::generic_category()), file.error);
                }
            },
            MEMORY_READ_ATTEMPTS, ops.sleep);
    } catch (const std::system_error& e) {
        log::warning(fill_template(wording.read_failed, {path.string(), e.code().message()}));
        out.failed = true;
        return out;
    }
    if (file.status == FileBytes::Status::Missing) {
        return out;
    }
    try {
        const json::Json document = json::parse(file.bytes);
        const json::Json* entries =
            document.is_object() ? json::member(document, "entries") : nullptr;
        if (entries && entries->is_array()) {
            out.entries = *entries;
            return out;
        }
    } catch (const json::SyntaxError&) {
        // Not UTF-8 or not JSON: what the disk holds; another read gives the same.
    }
    out.damaged = true;
    return out;
}

void write_memory_file(const fs::path& path, const std::string& text, std::mutex& io_lock,
                       const MemoryFileOps& ops) {
    const fs::path temp = atomic_temp_path(path);
    pet::TempFileGuard remove_temp{temp};
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path());
    }
    write_new_synced_file(temp, text);
    retry_with_narrow_lock(
        io_lock, [&] { atomic_replace_with_retry(temp, path, 1, ops.replace, ops.sleep); },
        MEMORY_REPLACE_ATTEMPTS, ops.sleep);
}

bool delete_memory_file(const fs::path& path, std::mutex& io_lock, const std::string& probe_failed,
                        const std::string& delete_failed, const MemoryFileOps& ops) {
    if (const int probe = ops.probe(path); probe != 0) {
        if (probe_means_absent(probe)) {
            return true;
        }
        log::warning(fill_template(probe_failed, {path.string(), error_text(probe)}));
        return false;
    }
    try {
        retry_with_narrow_lock(
            io_lock,
            [&] {
                try {
                    ops.remove(path);
                } catch (const std::system_error& e) {
                    if (e.code() != std::errc::no_such_file_or_directory) {
                        throw;
                    }
                }
            },
            MEMORY_UNLINK_ATTEMPTS, ops.sleep);
    } catch (const std::system_error& e) {
        log::warning(fill_template(delete_failed, {std::to_string(MEMORY_UNLINK_ATTEMPTS),
                                                   path.string(), e.code().message()}));
        return false;
    }
    return true;
}

namespace {

FileLock take_cross_process_lock(const fs::path& path, int timeout_ms,
                                 const std::string& folder_failed, const std::string& timed_out) {
    const fs::path data = resolved(path);
    std::error_code error;
    fs::create_directories(data.parent_path(), error);
    if (error) {
        log::warning(fill_template(folder_failed, {data.parent_path().string(), error.message()}));
        return FileLock::try_once(fs::path());
    }
    FileLock lock =
        FileLock::acquire(lock_path_for(path), std::max(1, timeout_ms) / 1000.0, LOCK_POLL_S);
    if (!lock.held()) {
        log::warning(fill_template(timed_out, {std::to_string(timeout_ms), data.string()}));
    }
    return lock;
}

}  // namespace

CrossProcessLock::CrossProcessLock(const fs::path& path, int timeout_ms,
                                   const std::string& folder_failed, const std::string& timed_out)
    : lock_(take_cross_process_lock(path, timeout_ms, folder_failed, timed_out)) {}

}  // namespace pet::chat
