// How often the proactive screen watcher may speak: a circuit breaker, a
// daily request budget, a minimum interval between requests and a cooldown
// after each comment, in that order, over a small JSON state file that every
// pet process of the configuration folder shares. Dry-run mode keeps a file
// of its own, so trying the feature out spends nothing real.
//
// Every decision reads the file under a cross-process lock; no counter is
// kept in memory between operations.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/chat/proactive_settings.h"

namespace pet::proactive {

inline constexpr char PROACTIVE_STATE_FILE[] = "proactive_screen_state.json";
inline constexpr char PROACTIVE_DRYRUN_STATE_FILE[] = "proactive_screen_dryrun_state.json";
// Failed requests in a row that pause the feature for the rest of the day.
inline constexpr int CIRCUIT_BREAKER_FAILURES = 3;
// The lock is tried this often, this far apart, and then done without: a
// stuck holder in another process must not hang the GUI thread.
inline constexpr int LIMITER_LOCK_TRIES = 5;
inline constexpr double LIMITER_LOCK_PAUSE_S = 0.02;

enum class LimiterReason {
    Ok,
    PausedByCircuitBreaker,
    DailyCapReached,
    MinRequestInterval,
    Cooldown
};

// "ok", "paused_by_circuit_breaker", "daily_cap_reached",
// "min_request_interval_cooldown", "cooldown_active".
std::string_view reason_word(LimiterReason reason);

struct LimiterAnswer {
    bool allowed = false;
    LimiterReason reason = LimiterReason::Ok;
};

class ProactiveLimiter {
  public:
    // Wall-clock seconds.
    using Clock = std::function<double()>;
    // The local date as "YYYY-MM-DD".
    using Today = std::function<std::string()>;

    // Over `state_path`, or in dry-run mode its dry-run sibling; `raw` is
    // the `proactive_screen` group. No file access.
    ProactiveLimiter(std::filesystem::path state_path, const json::Json& raw, bool dry_run = false,
                     Clock clock = {}, Today today = {});

    // A changed dry-run flag switches the file in use.
    void update_config(const chat::ProactiveConfig& effective,
                       std::optional<bool> dry_run = std::nullopt);
    void update_config(const json::Json& raw, std::optional<bool> dry_run = std::nullopt);

    // Reads only.
    LimiterAnswer allow();
    // The gate and, when it passes, the stamp of `last_request`, under one
    // lock, so that two processes never both pass before either stamps.
    LimiterAnswer try_acquire();
    void record_attempt();
    // One unit of today's budget spent and stored; false at the cap or
    // when it could not be stored (a restart must not hand out more).
    bool consume_budget();
    void record_success();
    // True when this failure tripped the breaker.
    bool record_failure();

    bool dry_run() const;
    std::filesystem::path state_path() const;
    chat::ProactiveConfig config() const;

  private:
    struct Snapshot {
        std::filesystem::path path;
        chat::ProactiveConfig cfg;
    };
    Snapshot snapshot() const;

    const std::filesystem::path raw_state_path_;
    Clock clock_;
    Today today_;
    // The GUI thread changes these while the request thread decides.
    mutable std::mutex mutex_;
    chat::ProactiveConfig cfg_;
    bool dry_run_ = false;
};

}  // namespace pet::proactive
