#include "pet/app/pet_log_file.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pet::app {
namespace fs = std::filesystem;

std::string pet_log_file_name(long long pid) {
    return "pet-" + std::to_string(pid) + ".log";
}

std::string format_log_line(log::Level level, std::string_view message, const QDateTime& when) {
    std::string line = when.toString("yyyy-MM-dd HH:mm:ss,zzz").toStdString();
    line += ' ';
    line += log::level_name(level);
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

RotatingLogFile::RotatingLogFile(fs::path path, std::int64_t max_bytes, int backup_count)
    : path_(std::move(path)), max_bytes_(max_bytes), backup_count_(backup_count) {
    open();
}

RotatingLogFile::~RotatingLogFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void RotatingLogFile::open() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct stat info = {};
    size_ = (fd_ >= 0 && ::fstat(fd_, &info) == 0) ? info.st_size : 0;
}

void RotatingLogFile::rotate() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    const auto copy = [this](int n) { return fs::path(path_.string() + "." + std::to_string(n)); };
    std::error_code ignored;
    if (backup_count_ > 0) {
        fs::remove(copy(backup_count_), ignored);
        for (int n = backup_count_ - 1; n >= 1; --n) {
            fs::rename(copy(n), copy(n + 1), ignored);
        }
        fs::rename(path_, copy(1), ignored);
    } else {
        fs::remove(path_, ignored);
    }
    open();
}

void RotatingLogFile::write(std::string_view line) {
    const auto length = static_cast<std::int64_t>(line.size());
    if (size_ > 0 && size_ + length >= max_bytes_) {
        rotate();
    }
    if (fd_ < 0) {
        return;
    }
    const ssize_t written = ::write(fd_, line.data(), line.size());
    if (written > 0) {
        size_ += written;
    }
}

fs::path setup_logging(const fs::path& data_dir) {
    std::error_code ignored;
    fs::create_directories(data_dir, ignored);
    const fs::path path = data_dir / pet_log_file_name(::getpid());
    auto file = std::make_shared<RotatingLogFile>(path, PET_LOG_MAX_BYTES, PET_LOG_BACKUP_COUNT);
    log::set_threshold(log::Level::Info);
    log::set_sink([file](log::Level level, std::string_view message) {
        file->write(format_log_line(level, message, QDateTime::currentDateTime()));
        if (level >= log::Level::Warning) {
            std::fprintf(stderr, "%s %.*s\n", std::string(log::level_name(level)).c_str(),
                         static_cast<int>(message.size()), message.data());
        }
    });
    cleanup_old_pet_logs(data_dir);
    return path;
}

int cleanup_old_pet_logs(const fs::path& log_dir, double max_age_days, fs::file_time_type now) {
    const auto max_age = std::chrono::duration_cast<fs::file_time_type::duration>(
        std::chrono::duration<double>(max_age_days * 86400.0));
    const auto cutoff = now - max_age;
    std::error_code error;
    fs::directory_iterator it(log_dir, error);
    if (error) {
        return 0;
    }
    int deleted = 0;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        const std::string name = it->path().filename().string();
        if (::fnmatch("pet-*.log*", name.c_str(), FNM_PERIOD) != 0) {
            continue;
        }
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error) || entry_error) {
            continue;
        }
        const auto modified = it->last_write_time(entry_error);
        if (entry_error || modified >= cutoff) {
            continue;
        }
        if (fs::remove(it->path(), entry_error) && !entry_error) {
            ++deleted;
        }
    }
    return deleted;
}

}  // namespace pet::app
