// The one cross-process write lock of a configuration directory, and the
// error family of the storage layer.
//
// The lock is one lock for the whole directory, not one per file: a single
// user action can touch several files of one directory and they must share
// one serialisation point. Between processes it is flock() on the zero-byte
// file ".config-write.lock"; within a process a table keyed by the
// directory's normalised path makes it re-entrant per thread, and each new
// attempt opens a fresh descriptor so that a second thread of this process
// really waits, exactly like another process.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pet {

class ConfigWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The lock was not obtained before the deadline.
class WriteLockTimeout : public ConfigWriteError {
  public:
    using ConfigWriteError::ConfigWriteError;
};

// The target is not trustworthy JSON and is refused rather than overwritten.
class JsonStateError : public ConfigWriteError {
  public:
    using ConfigWriteError::ConfigWriteError;
};

// The temporary file was not written or the replace failed; the old file is
// untouched and the temporary file is gone.
class AtomicWriteFailed : public ConfigWriteError {
  public:
    using ConfigWriteError::ConfigWriteError;
};

inline constexpr const char* LOCK_FILENAME = ".config-write.lock";
inline constexpr double DEFAULT_TIMEOUT_S = 5.0;
inline constexpr double DEFAULT_POLL_S = 0.02;

// <config_dir>/.config-write.lock
std::filesystem::path write_lock_path(const std::filesystem::path& config_dir);

// Scoped acquisition: the constructor acquires (or throws WriteLockTimeout /
// ConfigWriteError), the destructor releases on every exit of the scope.
// A negative timeout counts as 0; a poll below 0.001 s counts as 0.001 s.
// Callers that get WriteLockTimeout never fall back to writing unlocked.
class config_write_lock {
  public:
    explicit config_write_lock(const std::filesystem::path& config_dir,
                               double timeout = DEFAULT_TIMEOUT_S, double poll = DEFAULT_POLL_S);
    ~config_write_lock();
    config_write_lock(const config_write_lock&) = delete;
    config_write_lock& operator=(const config_write_lock&) = delete;

    // The lock file's path.
    const std::filesystem::path& path() const { return lock_path_; }

  private:
    std::string key_;
    std::filesystem::path lock_path_;
};

}  // namespace pet
