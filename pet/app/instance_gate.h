// At most one pet process per user and build variant: two would each
// restore every pet and overwrite each other's positions and profiles. A
// second start is refused at once and ends quietly, so a double-click on the
// launcher while the pet runs does nothing. Because the pet has no console,
// every decision leaves a line in a trace file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class QLockFile;

namespace pet::app {

inline constexpr const char* GATE_LOCK_NAME = "overlay-instance.lock";
inline constexpr const char* GATE_TRACE_NAME = "pet-overlay-gate.log";
inline constexpr int GATE_STALE_LOCK_MS = 30000;
inline constexpr int DUPLICATE_EXIT_CODE = 0;
// One line per start would grow the trace for ever on a machine whose pet
// is started often and never left for a week; past this size it moves to
// pet-overlay-gate.log.1 (replacing the older copy), which the old-log
// sweep covers as well.
inline constexpr std::int64_t GATE_TRACE_MAX_BYTES = 64 * 1024;

struct LockHolder {
    long long pid = 0;
    std::string host;
    std::string application;
};

class OverlayInstanceGate {
  public:
    explicit OverlayInstanceGate(std::filesystem::path config_dir,
                                 const std::string& lock_name = GATE_LOCK_NAME,
                                 int stale_lock_ms = GATE_STALE_LOCK_MS);
    ~OverlayInstanceGate();
    OverlayInstanceGate(const OverlayInstanceGate&) = delete;
    OverlayInstanceGate& operator=(const OverlayInstanceGate&) = delete;

    // One attempt without waiting; true when the start may go on: the lock
    // is held, or no lock file could come into being at all (a broken
    // environment lets the pet start unprotected rather than not at all).
    // A lock left by a holder that no longer runs on this host is taken
    // over at once; a living holder is never displaced.
    bool acquire();
    // Idempotent; touches the lock file only while this process holds it.
    void release();

    bool held() const { return held_; }
    bool acquired() const { return acquired_; }
    const std::filesystem::path& config_dir() const { return config_dir_; }
    const std::filesystem::path& path() const { return path_; }

    // Read from the lock file; pid 0 and empty texts when it cannot be read.
    LockHolder holder_info() const;
    long long holder_pid() const { return holder_info().pid; }

  private:
    void trace(const std::string& event) const;

    std::filesystem::path config_dir_;
    std::filesystem::path path_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
    bool acquired_ = false;
};

// Builds the gate for the data directory and tries it once.
std::unique_ptr<OverlayInstanceGate> acquire_overlay_instance_gate(
    const std::filesystem::path& config_dir);

// Appends one line to a trace file after moving a file that has reached
// `max_bytes` to "<name>.1". Failures are swallowed.
void append_capped_trace(const std::filesystem::path& path, const std::string& line,
                         std::int64_t max_bytes = GATE_TRACE_MAX_BYTES);

}  // namespace pet::app
