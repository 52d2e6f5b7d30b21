#include "pet/base/json_state_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pet/base/config_write_lock.h"
#include "pet/base/logging.h"
#include "pet/base/os_error_text.h"

namespace pet {
namespace fs = std::filesystem;

namespace {

constexpr double FIRST_REPLACE_DELAY_S = 0.02;
constexpr double MAX_REPLACE_DELAY_S = 0.2;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and reports the error that a deferred close would hide.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

[[noreturn]] void throw_os_error(const char* operation, const fs::path& path, int error) {
    throw fs::filesystem_error(operation, path, std::error_code(error, std::generic_category()));
}

void write_all(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw_os_error("write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Creates `path` exclusively and writes `text` to disk before the rename, so
// that a crash right after the replace cannot leave an empty state file.
void write_new_file(const fs::path& path, const std::string& text) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0) {
        throw_os_error("open", path, errno);
    }
    write_all(file.get(), text, path);
    if (::fsync(file.get()) != 0) {
        throw_os_error("fsync", path, errno);
    }
    if (file.close() != 0) {
        throw_os_error("close", path, errno);
    }
}

}  // namespace

void copy_with_times(const fs::path& from, const fs::path& to) {
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) {
        throw_os_error("open", from, errno);
    }
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) {
        throw_os_error("stat", from, errno);
    }
    FileDescriptor target(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777));
    if (target.get() < 0) {
        throw_os_error("open", to, errno);
    }
    try {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw_os_error("read", from, errno);
            }
            if (got == 0)
                break;
            write_all(target.get(), std::string_view(buffer, static_cast<std::size_t>(got)), to);
        }
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(target.get(), times) != 0) {
            throw_os_error("futimens", to, errno);
        }
        if (target.close() != 0) {
            throw_os_error("close", to, errno);
        }
    } catch (...) {
        ::unlink(to.c_str());
        throw;
    }
}

namespace {

bool is_sharing_conflict(const std::error_code& code) {
    return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
}

enum class ReadOutcome { Ok, Missing, Failed };

ReadOutcome read_whole_file(const fs::path& path, std::string& bytes, int& error) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        error = errno;
        return error == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;  // EISDIR for a directory at the path
            return ReadOutcome::Failed;
        }
        if (got == 0)
            return ReadOutcome::Ok;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

JsonDictRead read_json_dict(const fs::path& path) {
    std::string bytes;
    int error = 0;
    switch (read_whole_file(path, bytes, error)) {
        case ReadOutcome::Missing:
            return {std::nullopt, "missing"};
        case ReadOutcome::Failed:
            log::warning("目录写锁：JSON 不可读: " + path.string() + "\n" + errno_text(error));
            return {std::nullopt, "unreadable"};
        case ReadOutcome::Ok:
            break;
    }
    if (!json::is_valid_utf8(bytes)) {
        log::warning("目录写锁：文件不是 UTF-8 文本，按损坏处理: " + path.string());
        return {std::nullopt, "corrupt"};
    }
    json::Json document;
    try {
        document = json::parse(bytes);
    } catch (const json::SyntaxError&) {
        return {std::nullopt, "corrupt"};
    }
    if (!document.is_object()) {
        return {std::nullopt, "not-object"};
    }
    return {std::move(document), "ok"};
}

fs::path atomic_temp_path(const fs::path& path) {
    thread_local std::mt19937 random{std::random_device{}()};
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
    return path.parent_path() /
           (path.filename().string() + "." + std::to_string(::getpid()) + "." + hex + ".tmp");
}

void atomic_write_text(const fs::path& path, const std::string& text) {
    const fs::path temp = atomic_temp_path(path);
    struct RemoveTemp {
        const fs::path& temp;
        ~RemoveTemp() {
            std::error_code ignored;
            fs::remove(temp, ignored);
        }
    } remove_temp{temp};
    try {
        if (path.has_parent_path()) {
            fs::create_directories(path.parent_path());
        }
        write_new_file(temp, text);
        atomic_replace_with_retry(temp, path);
    } catch (const std::system_error& e) {
        throw AtomicWriteFailed("写盘失败: " + path.string() + " (" + e.what() + ")");
    }
}

void atomic_write_json(const fs::path& path, const json::Json& data) {
    atomic_write_text(path, json::dump(data));
}

void rename_move(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw fs::filesystem_error("rename", from, to,
                                   std::error_code(errno, std::generic_category()));
    }
}

void atomic_replace_with_retry(const fs::path& temp, const fs::path& target, int attempts,
                               const MoveFunction& move, const SleepFunction& sleep) {
    const int tries = std::max(1, attempts);
    double delay = FIRST_REPLACE_DELAY_S;
    for (int attempt = 1;; ++attempt) {
        try {
            move(temp, target);
            return;
        } catch (const std::system_error& e) {
            // A missing file, a full disk or a move across devices will not
            // go away by waiting: only a reader holding the target open will.
            if (attempt >= tries || !is_sharing_conflict(e.code())) {
                throw;
            }
        }
        if (sleep) {
            sleep(delay);
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        }
        delay = std::min(delay * 2, MAX_REPLACE_DELAY_S);
    }
}

fs::path corrupt_copy_path(const fs::path& path, long long epoch_ms, long long pid) {
    return path.parent_path() / (path.filename().string() + ".corrupt-" + std::to_string(epoch_ms) +
                                 "-" + std::to_string(pid));
}

std::optional<fs::path> make_corrupt_copy(const fs::path& path) {
    const auto epoch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const fs::path copy = corrupt_copy_path(path, epoch_ms, ::getpid());
    try {
        copy_with_times(path, copy);
        return copy;
    } catch (const std::system_error& e) {
        log::warning("无法保留损坏文件的副本 " + path.string() + ": " + e.what());
        return std::nullopt;
    }
}

}  // namespace pet
