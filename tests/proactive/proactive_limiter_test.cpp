// The limiter over its state file, with an injected clock and date: the
// gates in order, the budget, the circuit breaker, the day change, damaged
// files, dry run, a lock that is never granted, and two processes racing
// for the same interval.
#include "pet/proactive/proactive_limiter.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "pet/base/file_lock.h"
#include "pet/base/json_state_files.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace pet::proactive {
namespace {

namespace fs = std::filesystem;
using json::Json;
using pet::testing::ChildProcess;

Json read_state(const fs::path& path) {
    return *read_json_object(path).data;
}

std::string read_file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<fs::path> corrupt_copies(const fs::path& path) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        if (entry.path().filename().string().starts_with(path.filename().string() + ".corrupt-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

class LimiterTest : public ::testing::Test {
  protected:
    ProactiveLimiter make(const Json& raw = Json::object(), bool dry_run = false) {
        return ProactiveLimiter(
            file_, raw, dry_run, [this] { return now_; }, [this] { return today_; });
    }
    void store(const Json& state) { write_text(file_, state.dump()); }

    pet::testing::TempDataDir data_;
    fs::path file_ = data_.config_home() / PROACTIVE_STATE_FILE;
    double now_ = 100000.0;
    std::string today_ = "2026-03-01";
};

TEST_F(LimiterTest, TheGatesAnswerInOrder) {
    struct Case {
        const char* name;
        Json state;
        LimiterReason reason;
    };
    const Case cases[] = {
        {"no file", nullptr, LimiterReason::Ok},
        {"breaker open today",
         {{"date", "2026-03-01"}, {"count", 15}, {"paused_until_date", "2026-03-01"}},
         LimiterReason::PausedByCircuitBreaker},
        {"breaker of another day",
         {{"date", "2026-03-01"}, {"paused_until_date", "2026-02-27"}},
         LimiterReason::Ok},
        {"cap reached",
         {{"date", "2026-03-01"}, {"count", 15}, {"last_request", 99999.0}},
         LimiterReason::DailyCapReached},
        {"request 59 s ago",
         {{"date", "2026-03-01"}, {"count", 3}, {"last_request", 99941.0}},
         LimiterReason::MinRequestInterval},
        {"request 60 s ago",
         {{"date", "2026-03-01"}, {"last_request", 99940.0}},
         LimiterReason::Ok},
        {"comment 299 s ago",
         {{"date", "2026-03-01"}, {"last_trigger", 99701.0}},
         LimiterReason::Cooldown},
        {"texts of numbers",
         {{"date", "2026-03-01"}, {"count", " 15 "}, {"last_request", "1.5"}},
         LimiterReason::DailyCapReached},
        {"yesterday's full budget", {{"date", "2026-02-28"}, {"count", 15}}, LimiterReason::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file_);
        if (!c.state.is_null()) {
            store(c.state);
        }
        ProactiveLimiter limiter = make();
        const LimiterAnswer answer = limiter.allow();
        EXPECT_EQ(reason_word(answer.reason), reason_word(c.reason));
        EXPECT_EQ(answer.allowed, c.reason == LimiterReason::Ok);
    }
}

TEST_F(LimiterTest, TheBudgetIsSpentPerAttemptUpToTheCap) {
    ProactiveLimiter limiter = make(Json{{"daily_cap", 2}});
    EXPECT_TRUE(limiter.consume_budget());
    EXPECT_TRUE(limiter.consume_budget()) << "a retry spends a second unit";
    const std::string full = read_file_text(file_);
    EXPECT_FALSE(limiter.consume_budget());
    EXPECT_EQ(read_file_text(file_), full) << "a refusal writes nothing";
    EXPECT_EQ(reason_word(limiter.allow().reason), "daily_cap_reached");
}

TEST_F(LimiterTest, ThreeFailuresInARowPauseTheRestOfTheDay) {
    ProactiveLimiter limiter = make();
    EXPECT_FALSE(limiter.record_failure());
    EXPECT_FALSE(limiter.record_failure());
    EXPECT_TRUE(limiter.record_failure());
    now_ += 3600;
    EXPECT_EQ(reason_word(limiter.allow().reason), "paused_by_circuit_breaker");
    EXPECT_EQ(read_state(file_)["paused_until_date"], "2026-03-01");

    today_ = "2026-03-02";
    EXPECT_TRUE(limiter.allow().allowed) << "a new day closes the breaker";

    // success, failure, failure, success, failure never trips
    bool tripped = false;
    for (bool success : {true, false, false, true, false}) {
        if (success) {
            limiter.record_success();
        } else {
            tripped = tripped || limiter.record_failure();
        }
    }
    EXPECT_FALSE(tripped);
    EXPECT_EQ(read_state(file_)["consecutive_failures"], 1);
}

TEST_F(LimiterTest, MidnightResetsTheCountersButNotACooldown) {
    ProactiveLimiter limiter = make(Json{{"cooldown_minutes", 5}, {"daily_cap", 3}});
    today_ = "2026-03-01";
    now_ = 1000000.0;  // 23:58
    ASSERT_TRUE(limiter.consume_budget());
    ASSERT_TRUE(limiter.consume_budget());
    ASSERT_TRUE(limiter.consume_budget());
    limiter.record_failure();
    limiter.record_success();
    today_ = "2026-03-02";
    now_ += 180.0;  // 00:01
    EXPECT_EQ(reason_word(limiter.allow().reason), "cooldown_active");
    limiter.record_attempt();
    const Json state = read_state(file_);
    EXPECT_EQ(state["date"], "2026-03-02");
    EXPECT_EQ(state["count"], 0);
    EXPECT_EQ(state["consecutive_failures"], 0);
    EXPECT_EQ(state["last_trigger"], 1000000.0);
}

TEST_F(LimiterTest, UnknownMembersSurviveASave) {
    store(Json{{"date", "2026-03-01"}, {"count", 1}, {"note", Json{{"kept", true}}}});
    ProactiveLimiter limiter = make();
    EXPECT_TRUE(limiter.try_acquire().allowed);
    const Json state = read_state(file_);
    EXPECT_EQ(state["note"], (Json{{"kept", true}}));
    EXPECT_EQ(state["count"], 1);
    EXPECT_EQ(state["last_request"], now_);
}

TEST_F(LimiterTest, ADamagedFileIsKeptAndCountsAsTodaysBudgetSpent) {
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "{\"date\": "},
        {"a count that is a boolean", R"({"date": "2026-03-01", "count": true})"},
        {"a date that is a number", R"({"date": 20260301, "count": 0})"},
        {"a count that is no whole number", R"({"count": "1.5"})"},
        {"not an object", "[1, 2]"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(file_.parent_path());
        write_text(file_, text);
        ProactiveLimiter limiter = make(Json{{"daily_cap", 7}});
        EXPECT_EQ(reason_word(limiter.allow().reason), "daily_cap_reached");
        EXPECT_FALSE(limiter.consume_budget());
        const auto copies = corrupt_copies(file_);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_file_text(copies[0]), text);
        const Json state = read_state(file_);
        EXPECT_EQ(state["date"], "2026-03-01");
        EXPECT_EQ(state["count"], 7);

        // The next day starts afresh.
        today_ = "2026-03-02";
        EXPECT_TRUE(limiter.allow().allowed);
        today_ = "2026-03-01";
    }
}

TEST_F(LimiterTest, DryRunKeepsTheRealStateUntouched) {
    store(Json{{"date", "2026-03-01"}, {"count", 4}, {"last_request", 1.0}});
    const std::string real = read_file_text(file_);
    ProactiveLimiter limiter = make(Json::object(), /*dry_run=*/true);
    EXPECT_EQ(limiter.state_path(), file_.parent_path() / PROACTIVE_DRYRUN_STATE_FILE);
    EXPECT_TRUE(limiter.try_acquire().allowed);
    EXPECT_EQ(reason_word(limiter.try_acquire().reason), "min_request_interval_cooldown");
    EXPECT_EQ(read_state(limiter.state_path())["last_request"], now_);
    EXPECT_EQ(read_file_text(file_), real);

    limiter.update_config(Json::object(), false);
    EXPECT_EQ(limiter.state_path(), file_);
    EXPECT_TRUE(limiter.allow().allowed);
    limiter.update_config(Json::object(), std::nullopt);
    EXPECT_FALSE(limiter.dry_run()) << "no flag leaves the mode as it is";
}

TEST_F(LimiterTest, ALockThatIsNeverGrantedIsWaitedForOnlyBriefly) {
    fs::create_directories(file_.parent_path());
    FileLock held = FileLock::try_once(fs::path(file_.string() + ".lock"));
    ASSERT_TRUE(held.held());
    ProactiveLimiter limiter = make();
    // Without the bound this would never return.
    EXPECT_TRUE(limiter.try_acquire().allowed);
    EXPECT_EQ(read_state(file_)["last_request"], now_);
}

// The wall clock sped up 600 times, the same in every process, so that the
// 30 s interval passes every 50 ms.
double fast_clock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() * 600.0;
}

// Calls try_acquire 100 times on args[0]; the time of each pass goes to
// args[1], a line each.
PET_TEST_CHILD(race_try_acquire) {
    ProactiveLimiter limiter(args.at(0),
                             Json{{"daily_cap", 9999}, {"min_request_interval_seconds", 30}}, false,
                             fast_clock);
    std::ofstream out(args.at(1));
    for (int i = 0; i < 100; ++i) {
        const LimiterAnswer answer = limiter.try_acquire();
        if (answer.allowed) {
            out << std::to_string(
                       read_json_object(args.at(0)).data->at("last_request").get<double>())
                << "\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return 0;
}

TEST_F(LimiterTest, TwoProcessesRacingPassOncePerInterval) {
    fs::create_directories(file_.parent_path());
    const fs::path a = data_.root() / "a.txt";
    const fs::path b = data_.root() / "b.txt";
    ChildProcess first = ChildProcess::start("race_try_acquire", {file_.string(), a.string()});
    ChildProcess second = ChildProcess::start("race_try_acquire", {file_.string(), b.string()});
    ASSERT_EQ(first.wait_for(60.0), 0);
    ASSERT_EQ(second.wait_for(60.0), 0);
    std::vector<double> passes;
    for (const fs::path& path : {a, b}) {
        std::istringstream lines(read_file_text(path));
        for (double stamp; lines >> stamp;) {
            passes.push_back(stamp);
        }
    }
    std::sort(passes.begin(), passes.end());
    ASSERT_GE(passes.size(), 2u);
    for (std::size_t i = 1; i < passes.size(); ++i) {
        EXPECT_GE(passes[i] - passes[i - 1], 30.0) << "two passes within one interval";
    }
}

}  // namespace
}  // namespace pet::proactive
