// One decode of a kind per file at a time in the whole process. The pets of
// one character ask for the same files at the same moment (metadata probes,
// first frames), and every such decode is a child process started through
// the one spawner: a second asker waits for the first one's result, which
// it then finds in the shared caches, instead of queueing a child of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace pet::media {

class DecodeFlights {
  public:
    // True when the caller decodes `key` and must call end; false when a
    // decode of it runs already.
    bool begin(const std::string& key) {
        std::lock_guard guard(lock_);
        return keys_.insert(key).second;
    }
    void end(const std::string& key) {
        {
            std::lock_guard guard(lock_);
            keys_.erase(key);
        }
        ended_.notify_all();
    }
    bool running(const std::string& key) {
        std::lock_guard guard(lock_);
        return keys_.count(key) != 0;
    }
    // Until no decode of `key` runs, `stopped` holds or `bound` has passed.
    void wait(const std::string& key, double bound, const std::function<bool()>& stopped) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(bound);
        std::unique_lock guard(lock_);
        while (keys_.count(key) != 0 && !stopped() && std::chrono::steady_clock::now() < deadline) {
            ended_.wait_for(guard, std::chrono::milliseconds(50));
        }
    }

  private:
    std::mutex lock_;
    std::condition_variable ended_;
    std::set<std::string> keys_;
};

// Ends the caller's flight when it leaves its scope.
class DecodeFlight {
  public:
    DecodeFlight(DecodeFlights& flights, std::string key)
        : flights_(flights), key_(std::move(key)) {}
    ~DecodeFlight() { flights_.end(key_); }
    DecodeFlight(const DecodeFlight&) = delete;
    DecodeFlight& operator=(const DecodeFlight&) = delete;

  private:
    DecodeFlights& flights_;
    const std::string key_;
};

// Probes and first-frame decodes in flight; never destroyed, since workers
// may still ask at the end of the process.
DecodeFlights& meta_probe_flights();
DecodeFlights& first_frame_flights();

// A decode takes well under a second; a loaded machine may take several.
inline constexpr double DECODE_FLIGHT_WAIT_S = 15.0;

}  // namespace pet::media
