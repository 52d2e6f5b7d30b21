// An exclusive flock() on a lock file of its own, taken with a deadline:
// for shared files outside a configuration directory (whose one lock is
// config_write_lock), such as the caches of the per-user cache folder.
#pragma once

#include <filesystem>

namespace pet {

class FileLock {
  public:
    // Attempts until `timeout_s` has passed (a negative one counts as 0),
    // pausing `poll_s` (at least 0.001 s) between attempts.
    static FileLock acquire(const std::filesystem::path& lock_path, double timeout_s,
                            double poll_s);

    // One attempt, without waiting. The lock file is opened afresh
    // (created 0600, never through a symbolic link), so that another thread
    // of this process holding it makes this attempt fail as another
    // process would.
    static FileLock try_once(const std::filesystem::path& lock_path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Closing the descriptor releases the lock.
    ~FileLock();

    bool held() const { return fd_ >= 0; }
    // Why the last attempt failed: EWOULDBLOCK while another holder keeps
    // the lock, else the errno of open() or flock(); 0 when held.
    int error() const { return error_; }

  private:
    FileLock(int fd, int error) : fd_(fd), error_(error) {}

    int fd_ = -1;
    int error_ = 0;
};

}  // namespace pet
