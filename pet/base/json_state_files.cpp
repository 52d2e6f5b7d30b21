#include "pet/base/json_state_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pet/base/config_write_lock.h"
#include "pet/base/logging.h"
#include "pet/base/os_error_text.h"
#include "pet/base/temp_file_guard.h"
#include "pet/platform/process_liveness.h"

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
    // Non-blocking: a FIFO at `from` must not hang the copy.
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (source.get() < 0) {
        throw_os_error("open", from, errno);
    }
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) {
        throw_os_error("stat", from, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw_os_error("open", from, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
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

bool is_sharing_conflict(const std::error_code& code) {
    return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
}

void write_new_synced_file(const fs::path& path, const std::string& text) {
    write_new_file(path, text);
}

namespace {

JsonDictRead parse_json_file(FileBytes file) {
    switch (file.status) {
        case FileBytes::Status::Missing:
            return {std::nullopt, JsonReadStatus::Missing, std::move(file.error)};
        case FileBytes::Status::Unreadable:
            return {std::nullopt, JsonReadStatus::Unreadable, std::move(file.error)};
        case FileBytes::Status::Ok:
            break;
    }
    json::Json document;
    try {
        document = json::parse(file.bytes);
    } catch (const json::SyntaxError& e) {
        return {std::nullopt, JsonReadStatus::Corrupt, e.what(), !json::is_valid_utf8(file.bytes)};
    }
    const JsonReadStatus status =
        document.is_object() ? JsonReadStatus::Ok : JsonReadStatus::NotObject;
    return {std::move(document), status, ""};
}

}  // namespace

std::string status_word(JsonReadStatus status) {
    switch (status) {
        case JsonReadStatus::Ok:
            return "ok";
        case JsonReadStatus::Missing:
            return "missing";
        case JsonReadStatus::Corrupt:
            return "corrupt";
        case JsonReadStatus::NotObject:
            return "not-object";
        case JsonReadStatus::Unreadable:
            return "unreadable";
    }
    return "unreadable";
}

JsonDictRead read_json_object(const fs::path& path, std::size_t max_bytes) {
    return parse_json_file(read_file_bytes(path, max_bytes));
}

JsonDictRead read_json_dict(const fs::path& path) {
    FileBytes file = read_file_bytes(path);
    const int error_number = file.error_number;
    JsonDictRead read = parse_json_file(std::move(file));
    if (read.status == JsonReadStatus::Unreadable) {
        log::warning("目录写锁：JSON 不可读: " + path.string() + "\n" +
                     (error_number != 0 ? errno_text(error_number) : read.error));
    } else if (read.not_utf8) {
        log::warning("目录写锁：文件不是 UTF-8 文本，按损坏处理: " + path.string());
    }
    return read;
}

namespace {

constexpr std::string_view TEMP_SUFFIX = ".tmp";
constexpr std::size_t TEMP_HEX_DIGITS = 8;

// The writer's pid when `name` is "<target_name>.<pid>.<8 hex>.tmp".
std::optional<long long> temp_writer_pid(std::string_view name, std::string_view target_name) {
    if (!name.starts_with(target_name) || !name.ends_with(TEMP_SUFFIX) ||
        name.size() <= target_name.size() || name[target_name.size()] != '.') {
        return std::nullopt;
    }
    std::string_view rest = name.substr(target_name.size() + 1);
    rest.remove_suffix(TEMP_SUFFIX.size());  // "<pid>.<8 hex>"
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos || rest.size() - dot - 1 != TEMP_HEX_DIGITS) {
        return std::nullopt;
    }
    const std::string_view hex = rest.substr(dot + 1);
    if (!std::all_of(hex.begin(), hex.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
        return std::nullopt;
    }
    long long pid = 0;
    const char* first = rest.data();
    const char* last = rest.data() + dot;
    const auto [end, error] = std::from_chars(first, last, pid);
    if (first == last || error != std::errc() || end != last || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

}  // namespace

void remove_dead_writers_temps(const fs::path& path) {
    const std::string target_name = path.filename().string();
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const long long own_pid = ::getpid();
    std::vector<fs::path> stale;
    std::error_code error;
    for (fs::directory_iterator it(dir, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const auto pid = temp_writer_pid(it->path().filename().string(), target_name);
        if (pid && *pid != own_pid && !platform::pid_alive(*pid)) {
            stale.push_back(it->path());
        }
    }
    for (const fs::path& temp : stale) {
        std::error_code ignored;
        if (fs::remove(temp, ignored)) {
            log::debug("已清理退出进程留下的临时文件: " + temp.string());
        }
    }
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
    TempFileGuard remove_temp{temp};
    try {
        if (path.has_parent_path()) {
            fs::create_directories(path.parent_path());
        }
        remove_dead_writers_temps(path);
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

void copy_into_place(const fs::path& from, const fs::path& to, ExistingTarget existing) {
    remove_dead_writers_temps(to);
    const fs::path temp = atomic_temp_path(to);
    try {
        copy_with_times(from, temp);
        if (existing == ExistingTarget::Replace) {
            atomic_replace_with_retry(temp, to);
        } else {
            // link() never replaces: another process's copy already in
            // place wins, and this one fails with EEXIST.
            fs::create_hard_link(temp, to);
            fs::remove(temp);
        }
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
}

fs::path corrupt_copy_path(const fs::path& path, long long epoch_ms, long long pid) {
    return path.parent_path() / (path.filename().string() + ".corrupt-" + std::to_string(epoch_ms) +
                                 "-" + std::to_string(pid));
}

namespace {

// Names tried after the first when a copy of this millisecond exists: a
// second content broken within the same millisecond still gets its copy.
constexpr int CORRUPT_NAME_TRIES = 100;

// The copies this process made, by file and content, so that rereading a
// broken file does not add a copy each time.
struct CorruptCopies {
    std::mutex guard;
    std::map<std::string, fs::path> by_content;
};

CorruptCopies& corrupt_copies() {
    static CorruptCopies* table = new CorruptCopies;  // never destroyed: used during exit
    return *table;
}

std::string content_key(const std::string& owner, const std::string& bytes) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
        QCryptographicHash::Sha256);
    return owner + '\n' + digest.toHex().toStdString();
}

fs::path copy_under_fresh_name(const fs::path& path) {
    const auto epoch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    for (int attempt = 0;; ++attempt) {
        const fs::path copy = corrupt_copy_path(path, epoch_ms + attempt, ::getpid());
        try {
            copy_into_place(path, copy, ExistingTarget::Keep);
            return copy;
        } catch (const fs::filesystem_error& e) {
            if (e.code() != std::errc::file_exists || attempt + 1 >= CORRUPT_NAME_TRIES) {
                throw;
            }
        }
    }
}

}  // namespace

std::optional<fs::path> make_corrupt_copy(const fs::path& path) {
    const FileBytes original = read_file_bytes(path);
    if (!original.ok()) {
        log::warning("无法保留损坏文件的副本 " + path.string() + ": " + original.error);
        return std::nullopt;
    }
    std::error_code ignored;
    const std::string owner = fs::absolute(path, ignored).lexically_normal().string();
    CorruptCopies& table = corrupt_copies();
    std::lock_guard guard(table.guard);
    const std::string key = content_key(owner, original.bytes);
    if (const auto found = table.by_content.find(key); found != table.by_content.end()) {
        if (fs::is_regular_file(found->second, ignored)) {
            return found->second;
        }
        table.by_content.erase(found);  // removed since: the evidence is taken again
    }
    fs::path copy;
    try {
        copy = copy_under_fresh_name(path);
    } catch (const std::system_error& e) {
        log::warning("无法保留损坏文件的副本 " + path.string() + ": " + e.what());
        return std::nullopt;
    }
    // The copy is what is kept, so its content decides: the file may have
    // been replaced between the two reads.
    const FileBytes kept = read_file_bytes(copy);
    const std::string kept_key = kept.ok() ? content_key(owner, kept.bytes) : key;
    if (const auto found = table.by_content.find(kept_key); found != table.by_content.end()) {
        fs::remove(copy, ignored);
        return found->second;
    }
    table.by_content.emplace(kept_key, copy);
    return copy;
}

}  // namespace pet
