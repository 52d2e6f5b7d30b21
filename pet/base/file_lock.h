// An exclusive flock() on a lock file, taken at once or with a deadline: the
// one primitive under the configuration directory's write lock (which adds
// per-thread re-entry) and the locks of shared caches.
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
    // Unlocks and closes now: 0, or the errno of a failed unlock (the
    // descriptor is closed anyway, which frees the lock as well).
    int release();
    // Why the last attempt failed: EWOULDBLOCK while another holder keeps
    // the lock, else the errno of open() or flock(); 0 when held.
    int error() const { return error_; }

  private:
    FileLock(int fd, int error) : fd_(fd), error_(error) {}

    int fd_ = -1;
    int error_ = 0;
};

}  // namespace pet
