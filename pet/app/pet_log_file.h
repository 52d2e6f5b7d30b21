// The pet process's own log: pet-<pid>.log in the data directory, rotated
// by size, and the start-up removal of logs that earlier processes left.
// The settings process, the OCR worker and the uninstall cleanup keep no
// log file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <QDateTime>

#include "pet/base/logging.h"

namespace pet::app {

inline constexpr std::int64_t PET_LOG_MAX_BYTES = 1'000'000;
inline constexpr int PET_LOG_BACKUP_COUNT = 2;
inline constexpr double PET_LOG_MAX_AGE_DAYS = 7.0;

// "pet-<pid>.log".
std::string pet_log_file_name(long long pid);

// "2026-01-31 09:05:07,042 INFO message\n": local date and time with
// milliseconds, the level name, the message.
std::string format_log_line(log::Level level, std::string_view message, const QDateTime& when);

// An appending UTF-8 file that is rotated before a line would make it reach
// `max_bytes`: name.1 becomes name.2 and so on up to `backup_count` copies
// (the oldest is dropped), the file becomes name.1 and a new one begins. A
// line longer than the limit still goes into a file of its own. Write
// failures are swallowed: the log never stops the program.
class RotatingLogFile {
  public:
    RotatingLogFile(std::filesystem::path path, std::int64_t max_bytes, int backup_count);
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    void write(std::string_view line);
    const std::filesystem::path& path() const { return path_; }

  private:
    void open();
    void rotate();

    std::filesystem::path path_;
    std::int64_t max_bytes_;
    int backup_count_;
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// Creates the data directory, points the log facade at pet-<own pid>.log
// there (INFO and above; warnings and errors still reach standard error),
// then removes old logs. Returns the log file's path.
std::filesystem::path setup_logging(const std::filesystem::path& data_dir);

// Deletes every regular file named pet-*.log* (process logs, their rotated
// copies, the gate's trace) in `log_dir` whose modification time is more
// than `max_age_days` before `now`. Files that cannot be examined or
// deleted are skipped; an unreadable folder ends the sweep. Returns how many
// were deleted.
int cleanup_old_pet_logs(
    const std::filesystem::path& log_dir, double max_age_days = PET_LOG_MAX_AGE_DAYS,
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace pet::app
