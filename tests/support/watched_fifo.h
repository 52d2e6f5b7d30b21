// A FIFO that tells whether anything opened it to read. Opening a FIFO to
// read waits for a writer; a watcher thread keeps trying to open the write
// end without blocking, which succeeds only while a reader waits, notes it
// and closes again, so the reader goes on to an empty file. Code that
// wrongly opens the FIFO is caught without hanging the test, and no timing
// decides the outcome.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace pet::testing {

class WatchedFifo {
  public:
    explicit WatchedFifo(std::filesystem::path path);
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;
    ~WatchedFifo();

    const std::filesystem::path& path() const { return path_; }
    // How often a reader opened it so far.
    int reader_opens() const { return opens_.load(); }

  private:
    std::filesystem::path path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> opens_{0};
    std::thread watcher_;
};

}  // namespace pet::testing
