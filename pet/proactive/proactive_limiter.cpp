#include "pet/proactive/proactive_limiter.h"

#include <QDate>
#include <QDateTime>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "pet/base/config_value_rules.h"
#include "pet/base/file_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"

namespace pet::proactive {

namespace fs = std::filesystem;
using json::Json;

namespace {

constexpr const char* TEXT_FIELDS[] = {"date", "paused_until_date"};
constexpr const char* INTEGER_FIELDS[] = {"count", "consecutive_failures"};
constexpr const char* REAL_FIELDS[] = {"last_trigger", "last_request"};

double wall_seconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

std::string local_date() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

Json fresh_state(const std::string& today) {
    return Json{{"date", today},
                {"count", 0},
                {"last_trigger", 0.0},
                {"last_request", 0.0},
                {"consecutive_failures", 0},
                {"paused_until_date", ""}};
}

template <std::size_t N>
bool one_of(const std::string& key, const char* const (&names)[N]) {
    for (const char* name : names) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

// Numbers (a fraction dropped) and texts of whole numbers; never a boolean.
std::optional<long long> as_integer(const Json& value) {
    if (value.is_number_integer()) {
        return value.get<long long>();
    }
    if (value.is_number_unsigned()) {
        const auto n = value.get<unsigned long long>();
        return n <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                   ? std::optional<long long>(static_cast<long long>(n))
                   : std::nullopt;
    }
    if (value.is_number_float()) {
        const double n = value.get<double>();
        return std::isfinite(n) && std::fabs(n) < 9e18
                   ? std::optional<long long>(static_cast<long long>(std::trunc(n)))
                   : std::nullopt;
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            return std::nullopt;
        }
        const auto last = text.find_last_not_of(" \t\r\n");
        std::string digits = text.substr(first, last - first + 1);
        std::size_t start = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
        if (start == digits.size() || digits.size() > 18 ||
            digits.find_first_not_of("0123456789", start) != std::string::npos) {
            return std::nullopt;
        }
        return std::stoll(digits);
    }
    return std::nullopt;
}

// Numbers and numeric texts, finite only: a stamp at infinity would hold
// every gate shut for good.
std::optional<double> as_real(const Json& value) {
    if (value.is_boolean()) {
        return std::nullopt;
    }
    const std::optional<double> n = config::number_from_value(value);
    return n && std::isfinite(*n) ? n : std::nullopt;
}

// The stored object with its six fields in their types, other members
// carried along; nothing when any field is refused.
std::optional<Json> coerce(const Json& stored, const std::string& today) {
    if (!stored.is_object()) {
        return std::nullopt;
    }
    Json out = fresh_state(today);
    for (const auto& [key, value] : stored.items()) {
        if (one_of(key, TEXT_FIELDS)) {
            if (!value.is_string()) {
                return std::nullopt;
            }
            out[key] = value;
        } else if (one_of(key, INTEGER_FIELDS)) {
            const auto n = as_integer(value);
            if (!n) {
                return std::nullopt;
            }
            out[key] = *n;
        } else if (one_of(key, REAL_FIELDS)) {
            const auto n = as_real(value);
            if (!n) {
                return std::nullopt;
            }
            out[key] = *n;
        } else {
            out[key] = value;
        }
    }
    return out;
}

FileLock take_lock(const fs::path& lock_path) {
    std::error_code ignored;
    fs::create_directories(lock_path.parent_path(), ignored);
    for (int attempt = 1;; ++attempt) {
        FileLock lock = FileLock::try_once(lock_path);
        if (lock.held() || attempt >= LIMITER_LOCK_TRIES || lock.error() != EWOULDBLOCK) {
            // Without the lock a race can at worst miscount one request.
            return lock;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(LIMITER_LOCK_PAUSE_S));
    }
}

std::string damage_of(const JsonDictRead& read) {
    if (read.ok()) {
        return "字段类型不符";
    }
    return read.error.empty() ? status_word(read.status) : read.error;
}

// One operation on the state file: the lock is held from the read to the
// last write.
class StateSession {
  public:
    StateSession(const fs::path& path, const std::string& today, int daily_cap)
        : path_(path), lock_(take_lock(fs::path(path.string() + ".lock"))) {
        load(today, daily_cap);
    }

    Json& state() { return state_; }

    bool save() {
        try {
            atomic_write_json(path_, state_);
            return true;
        } catch (const std::exception& error) {
            log::warning(
                QStringLiteral("主动识屏状态写入失败: %1 (%2)")
                    .arg(QString::fromStdString(path_.string()), QString::fromUtf8(error.what()))
                    .toStdString());
            return false;
        }
    }

  private:
    void load(const std::string& today, int daily_cap) {
        const JsonDictRead read = read_json_object(path_);
        if (read.status == JsonReadStatus::Missing) {
            state_ = fresh_state(today);
            return;
        }
        std::optional<Json> coerced =
            read.ok() && read.data ? coerce(*read.data, today) : std::nullopt;
        if (!coerced) {
            // A damaged file must not hand out a fresh budget: it is kept
            // for a look and counts as today's budget spent.
            log::warning(QStringLiteral("主动识屏状态文件损坏，今日额度按已用完处理: %1 (%2)")
                             .arg(QString::fromStdString(path_.string()),
                                  QString::fromStdString(damage_of(read)))
                             .toStdString());
            (void)make_corrupt_copy(path_);
            state_ = fresh_state(today);
            state_["count"] = daily_cap;
            save();
            return;
        }
        state_ = std::move(*coerced);
        if (state_["date"].get<std::string>() != today) {
            // last_trigger and last_request stay: a cooldown runs on over
            // midnight.
            state_["date"] = today;
            state_["count"] = 0;
            state_["consecutive_failures"] = 0;
            state_["paused_until_date"] = "";
        }
    }

    fs::path path_;
    FileLock lock_;
    Json state_;
};

long long integer_of(const Json& state, const char* key) {
    return state[key].get<long long>();
}

double real_of(const Json& state, const char* key) {
    return state[key].get<double>();
}

LimiterAnswer gate(const Json& state, const chat::ProactiveConfig& cfg, double now,
                   const std::string& today) {
    if (state["paused_until_date"].get<std::string>() == today) {
        return {false, LimiterReason::PausedByCircuitBreaker};
    }
    if (integer_of(state, "count") >= cfg.daily_cap) {
        return {false, LimiterReason::DailyCapReached};
    }
    if (now - real_of(state, "last_request") < cfg.min_request_interval_seconds) {
        return {false, LimiterReason::MinRequestInterval};
    }
    if (now - real_of(state, "last_trigger") < cfg.cooldown_minutes * 60.0) {
        return {false, LimiterReason::Cooldown};
    }
    return {true, LimiterReason::Ok};
}

}  // namespace

std::string_view reason_word(LimiterReason reason) {
    switch (reason) {
        case LimiterReason::Ok:
            return "ok";
        case LimiterReason::PausedByCircuitBreaker:
            return "paused_by_circuit_breaker";
        case LimiterReason::DailyCapReached:
            return "daily_cap_reached";
        case LimiterReason::MinRequestInterval:
            return "min_request_interval_cooldown";
        case LimiterReason::Cooldown:
            return "cooldown_active";
    }
    return "ok";
}

ProactiveLimiter::ProactiveLimiter(fs::path state_path, const Json& raw, bool dry_run, Clock clock,
                                   Today today)
    : raw_state_path_(std::move(state_path)),
      clock_(clock ? std::move(clock) : Clock(wall_seconds)),
      today_(today ? std::move(today) : Today(local_date)),
      cfg_(chat::effective_proactive_config(raw)),
      dry_run_(dry_run) {}

void ProactiveLimiter::update_config(const chat::ProactiveConfig& effective,
                                     std::optional<bool> dry_run) {
    std::lock_guard lock(mutex_);
    cfg_ = effective;
    if (dry_run) {
        dry_run_ = *dry_run;
    }
}

void ProactiveLimiter::update_config(const Json& raw, std::optional<bool> dry_run) {
    update_config(chat::effective_proactive_config(raw), dry_run);
}

bool ProactiveLimiter::dry_run() const {
    std::lock_guard lock(mutex_);
    return dry_run_;
}

fs::path ProactiveLimiter::state_path() const {
    return snapshot().path;
}

chat::ProactiveConfig ProactiveLimiter::config() const {
    return snapshot().cfg;
}

ProactiveLimiter::Snapshot ProactiveLimiter::snapshot() const {
    std::lock_guard lock(mutex_);
    return {
        dry_run_ ? raw_state_path_.parent_path() / PROACTIVE_DRYRUN_STATE_FILE : raw_state_path_,
        cfg_};
}

LimiterAnswer ProactiveLimiter::allow() {
    const Snapshot s = snapshot();
    const std::string today = today_();
    StateSession session(s.path, today, s.cfg.daily_cap);
    return gate(session.state(), s.cfg, clock_(), today);
}

LimiterAnswer ProactiveLimiter::try_acquire() {
    const Snapshot s = snapshot();
    const std::string today = today_();
    StateSession session(s.path, today, s.cfg.daily_cap);
    const double now = clock_();
    const LimiterAnswer answer = gate(session.state(), s.cfg, now, today);
    if (answer.allowed) {
        session.state()["last_request"] = now;
        session.save();
    }
    return answer;
}

void ProactiveLimiter::record_attempt() {
    const Snapshot s = snapshot();
    StateSession session(s.path, today_(), s.cfg.daily_cap);
    session.state()["last_request"] = clock_();
    session.save();
}

bool ProactiveLimiter::consume_budget() {
    const Snapshot s = snapshot();
    StateSession session(s.path, today_(), s.cfg.daily_cap);
    Json& state = session.state();
    if (integer_of(state, "count") >= s.cfg.daily_cap) {
        return false;
    }
    state["count"] = integer_of(state, "count") + 1;
    state["last_request"] = clock_();
    return session.save();
}

void ProactiveLimiter::record_success() {
    const Snapshot s = snapshot();
    StateSession session(s.path, today_(), s.cfg.daily_cap);
    Json& state = session.state();
    const double now = clock_();
    state["last_trigger"] = now;
    state["last_request"] = now;
    state["consecutive_failures"] = 0;
    session.save();
}

bool ProactiveLimiter::record_failure() {
    const Snapshot s = snapshot();
    const std::string today = today_();
    StateSession session(s.path, today, s.cfg.daily_cap);
    Json& state = session.state();
    state["last_request"] = clock_();
    const long long failures = integer_of(state, "consecutive_failures") + 1;
    state["consecutive_failures"] = failures;
    const bool tripped = failures >= CIRCUIT_BREAKER_FAILURES;
    if (tripped) {
        state["paused_until_date"] = today;
    }
    session.save();
    return tripped;
}

}  // namespace pet::proactive
