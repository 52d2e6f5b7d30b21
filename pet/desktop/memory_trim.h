// Handing other processes' resident pages back to the system ("回收内存").
// One rule above all: never trim what is in use right now. The pet itself,
// the foreground program, the pet's own descendants (its video decoders)
// and critical system processes are never touched, and a process whose name
// cannot be read counts as critical.
//
// Only Windows can empty another process's working set; elsewhere a pass
// reports that it is not supported, while the decisions stay the same
// plain functions over a process list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet {
class NamedThread;
}

namespace pet::desktop {

inline constexpr double DEFAULT_MIN_SIZE_MB = 50.0;
inline constexpr double MIN_SIZE_MB_MAX = 8192.0;

enum class TrimAction { Trim, Skip };
enum class TrimReason {
    Self,
    SystemCritical,
    OwnChild,
    Foreground,
    NameFailed,
    TooSmall,
    Ok,
    OpenFailed,
    QueryFailed,
    TrimFailed,
};
// "self", "system-critical", … as reports and logs name them.
std::string_view reason_name(TrimReason reason);

struct ProcessInfo {
    long long pid = 0;
    // The program file's base name.
    std::string name;
    std::int64_t working_set_bytes = 0;
    bool is_own_child = false;
};

struct TrimDecision {
    long long pid = 0;
    std::string name;
    // -1 when it could not be read, 0 when it was never read.
    std::int64_t working_set_bytes = 0;
    TrimAction action = TrimAction::Skip;
    TrimReason reason = TrimReason::Self;
};

struct TrimReport {
    std::vector<TrimDecision> trimmed;
    std::vector<TrimDecision> skipped;
    std::vector<TrimDecision> failed;
    bool supported = true;
    std::string error;
    // The bubble's text.
    std::string text() const;
};

// Whether this system can empty another process's working set; the menu
// shows its entry only then.
bool is_supported();

// After trimming blanks, case-folding and dropping a trailing ".exe".
bool is_system_critical_name(std::string_view name);
// Not a number, or NaN: the default; else clamped to 0..MIN_SIZE_MB_MAX.
double normalize_min_size_mb(const json::Json& value);

// The safety rules first, in their order, then the size.
TrimDecision decide_target(const ProcessInfo& entry, long long own_pid,
                           std::optional<long long> foreground_pid, double min_size_mb,
                           bool skip_foreground);

// The system's handle on processes. Handles are opaque; 0 is none.
class ProcessTrimApi {
  public:
    virtual ~ProcessTrimApi() = default;
    virtual bool supported() const = 0;
    virtual std::vector<long long> list_pids() = 0;
    virtual std::intptr_t open_process(long long pid) = 0;
    virtual void close_handle(std::intptr_t handle) = 0;
    // Empty when it cannot be read.
    virtual std::string image_name(std::intptr_t handle) = 0;
    // -1 when it cannot be read, never 0 for that.
    virtual std::int64_t working_set_bytes(std::intptr_t handle) = 0;
    virtual bool empty_working_set(std::intptr_t handle) = 0;
    // Throws when the foreground cannot be asked.
    virtual std::optional<long long> foreground_pid() = 0;
    // Throws when the process tree cannot be read.
    virtual std::set<long long> own_child_pids(long long own_pid) = 0;
};

// This system's processes from /proc. Linux keeps no working set that a
// process outside could empty, so `supported` is false and nothing is
// ever trimmed.
std::unique_ptr<ProcessTrimApi> make_system_trim_api();

// One pass; nothing escapes it for a single process. Without a foreground
// pid the api is asked.
TrimReport trim_working_sets(ProcessTrimApi& api, long long own_pid,
                             std::optional<long long> foreground_pid = std::nullopt,
                             double min_size_mb = DEFAULT_MIN_SIZE_MB, bool skip_foreground = true);

// Starts one pass on the thread "memory-trim"; `on_report` runs on that
// thread.
std::shared_ptr<NamedThread> run_in_background(std::function<void(const TrimReport&)> on_report,
                                               double min_size_mb = DEFAULT_MIN_SIZE_MB,
                                               bool skip_foreground = true);

}  // namespace pet::desktop
