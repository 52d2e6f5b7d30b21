#include "pet/chat/session_file_ops.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "pet/base/temp_file_guard.h"

namespace pet::chat {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_errno(const char* operation, const fs::path& path, int error) {
    throw fs::filesystem_error(operation, path, std::error_code(error, std::generic_category()));
}

void remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) {
        throw_errno("unlink", path, errno);
    }
}

void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw_errno("open", folder, errno);
    }
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0) {
        throw_errno("fsync", folder, error);
    }
}

void write_synced(const fs::path& path, const std::string& bytes) {
    // The name belongs to this thread alone: a leftover of a killed writer
    // that had the same process id goes first.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw_errno("unlink", path, errno);
    }
    write_new_synced_file(path, bytes);
}

void sleep_for(const SessionFileOps& ops, double seconds) {
    if (ops.sleep) {
        ops.sleep(seconds);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

}  // namespace

std::shared_ptr<const SessionFileOps> SessionFileOps::system() {
    static const auto ops = [] {
        auto made = std::make_shared<SessionFileOps>();
        made->read = [](const fs::path& path) { return read_file_bytes(path); };
        made->write_synced = chat::write_synced;
        made->move = rename_move;
        made->remove = remove_file;
        made->sync_folder = chat::sync_folder;
        return std::shared_ptr<const SessionFileOps>(made);
    }();
    return ops;
}

fs::path session_temp_path(const fs::path& target) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%zx", std::hash<std::thread::id>{}(std::this_thread::get_id()));
    fs::path temp = target;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + hex;
    return temp;
}

void replace_with_retry(const SessionFileOps& ops, const fs::path& temp, const fs::path& target) {
    for (std::size_t attempt = 0;; ++attempt) {
        try {
            ops.move(temp, target);
            return;
        } catch (const std::system_error& e) {
            if (attempt >= REPLACE_RETRY_DELAYS.size() || !is_sharing_conflict(e.code())) {
                throw;
            }
        }
        sleep_for(ops, REPLACE_RETRY_DELAYS[attempt]);
    }
}

void atomic_write_session(const SessionFileOps& ops, const fs::path& target,
                          const std::string& bytes) {
    fs::create_directories(target.parent_path());
    const fs::path temp = session_temp_path(target);
    {
        pet::TempFileGuard remove_temp{temp};
        ops.write_synced(temp, bytes);
        replace_with_retry(ops, temp, target);
    }
    ops.sync_folder(target.parent_path());
}

}  // namespace pet::chat
