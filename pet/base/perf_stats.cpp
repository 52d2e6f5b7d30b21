#include "pet/base/perf_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "pet/base/json_dialect.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"

namespace pet::perfstats {

std::atomic<bool> ENABLED{false};

namespace {

struct Table {
    std::mutex mutex;
    Snapshot metrics;
    std::optional<std::filesystem::path> output;
    bool exit_dump_registered = false;
};

Table& table() {
    static Table t;
    return t;
}

Metric& metric_locked(Table& t, std::string_view name) {
    for (auto& [key, metric] : t.metrics) {
        if (key == name) {
            return metric;
        }
    }
    t.metrics.emplace_back(std::string(name), Metric{});
    return t.metrics.back().second;
}

void dump_at_exit() {
    if (ENABLED.load()) {
        dump();
    }
}

}  // namespace

double clock() {
    return pet::monotonic_seconds();
}

void note(std::string_view name, std::int64_t amount) {
    if (!ENABLED.load(std::memory_order_relaxed)) {
        return;
    }
    auto& t = table();
    std::lock_guard lock(t.mutex);
    metric_locked(t, name).count += amount;
}

void time(std::string_view name, double seconds) {
    if (!ENABLED.load(std::memory_order_relaxed)) {
        return;
    }
    auto& t = table();
    std::lock_guard lock(t.mutex);
    Metric& m = metric_locked(t, name);
    m.count += 1;
    m.total += seconds;
}

void enable() {
    auto& t = table();
    // The exit dump logs; the logging facade's statics must be built before
    // the handler is registered so that they are still alive when it runs.
    log::set_sink(log::set_sink({}));
    {
        std::lock_guard lock(t.mutex);
        if (!t.exit_dump_registered) {
            t.exit_dump_registered = std::atexit(dump_at_exit) == 0;
        }
    }
    ENABLED.store(true);
}

void set_output_path(std::optional<std::filesystem::path> path) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.output = std::move(path);
}

Snapshot snapshot() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    return t.metrics;
}

std::vector<std::string> log_lines(const Snapshot& snap) {
    Snapshot sorted = snap;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> lines;
    for (const auto& [name, m] : sorted) {
        char buffer[160];
        if (m.count > 0 && m.total != 0.0) {
            std::snprintf(buffer, sizeof buffer, ": count=%lld total=%.6fs avg=%.3fms",
                          static_cast<long long>(m.count), m.total,
                          m.total / static_cast<double>(m.count) * 1000.0);
        } else {
            std::snprintf(buffer, sizeof buffer, ": count=%lld", static_cast<long long>(m.count));
        }
        lines.push_back("perfstats " + name + buffer);
    }
    return lines;
}

Snapshot dump() {
    const Snapshot snap = snapshot();
    std::optional<std::filesystem::path> output;
    {
        auto& t = table();
        std::lock_guard lock(t.mutex);
        output = t.output;
    }
    if (output) {
        json::Json doc = json::Json::object();
        for (const auto& [name, m] : snap) {
            doc[name] = json::Json{{"count", m.count}, {"total", m.total}};
        }
        try {
            atomic_write_json(*output, doc);
            return snap;
        } catch (const std::exception& e) {
            log::warning("perfstats dump 落盘失败 " + output->string() + ": " + e.what());
        }
    }
    for (const auto& line : log_lines(snap)) {
        log::info(line);
    }
    return snap;
}

bool init_from_environment() {
    const char* flag = std::getenv(ENV_PERF_STATS);
    if (!flag || !*flag) {
        return false;
    }
    const char* file = std::getenv(ENV_PERF_STATS_FILE);
    set_output_path(file ? std::optional<std::filesystem::path>(file) : std::nullopt);
    enable();
    return true;
}

void reset_for_tests() {
    ENABLED.store(false);
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.metrics.clear();
    t.output.reset();
}

}  // namespace pet::perfstats
