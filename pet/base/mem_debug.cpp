#include "pet/base/mem_debug.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/platform/allocator_stats.h"
#include "pet/platform/thread_name.h"

namespace pet::mem_debug {

std::atomic<bool> ENABLED{false};

namespace {

using json::Json;

struct Reader {
    std::weak_ptr<const FrameQueueProbe> queue;
    std::weak_ptr<const ReaderThreadProbe> thread;
    std::uint64_t registration = 0;  // tells a re-registered label from the entry seen dead
};

// One lock guards counters, collectors and readers; collectors and queue
// probes run outside it on copies.
struct State {
    std::mutex mutex;
    std::map<std::string, std::int64_t> counters;
    std::vector<Collector> collectors;
    std::map<std::string, Reader> readers;
    std::uint64_t registrations = 0;
    std::optional<double> start;

    // The ticker: stopped and joined when the process tears its statics
    // down, so it never outlives what it logs through.
    std::mutex ticker_mutex;
    std::condition_variable ticker_wake;
    std::thread ticker;
    bool ticker_stop = false;
    double interval_s = DEFAULT_INTERVAL_S;

    ~State() { stop_ticker(); }

    void stop_ticker() {
        {
            std::lock_guard lock(ticker_mutex);
            ticker_stop = true;
        }
        ticker_wake.notify_all();
        if (ticker.joinable()) {
            ticker.join();
        }
        std::lock_guard lock(ticker_mutex);
        ticker_stop = false;
    }
};

State& state() {
    static State s;
    return s;
}

void ticker_loop() {
    platform::set_current_thread_name("mem-debug-ticker");
    auto& s = state();
    std::unique_lock lock(s.ticker_mutex);
    while (true) {
        const auto interval = std::chrono::duration<double>(s.interval_s);
        if (s.ticker_wake.wait_for(lock, interval, [&] { return s.ticker_stop; })) {
            return;
        }
        lock.unlock();
        try {
            if (ENABLED.load()) {
                log::info(format_line());
            }
        } catch (...) {
            // One failed line must not end the ticker.
        }
        lock.lock();
    }
}

std::string value_text(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return config::value_as_text(value);
}

}  // namespace

void bump(std::string_view name, std::int64_t n) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.counters[std::string(name)] += n;
}

void register_collector(Collector collector) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.collectors.push_back(std::move(collector));
}

void note_reader(std::string label, std::weak_ptr<const FrameQueueProbe> queue,
                 std::weak_ptr<const ReaderThreadProbe> thread, std::int64_t /*frame_bytes*/) {
    if (!ENABLED.load()) {
        return;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.readers[std::move(label)] = Reader{std::move(queue), std::move(thread), ++s.registrations};
}

std::vector<ReaderLoad> live_readers() {
    auto& s = state();
    std::map<std::string, Reader> readers;
    {
        std::lock_guard lock(s.mutex);
        readers = s.readers;
    }
    std::vector<ReaderLoad> out;
    std::vector<std::pair<std::string, std::uint64_t>> gone;
    for (const auto& [label, reader] : readers) {
        const auto queue = reader.queue.lock();
        const auto thread = reader.thread.lock();
        if (!queue || !thread || !thread->running()) {
            gone.emplace_back(label, reader.registration);
            continue;
        }
        const auto load = queue->load();
        out.push_back({label, load.frames, load.bytes});
    }
    if (!gone.empty()) {
        std::lock_guard lock(s.mutex);
        for (const auto& [label, registration] : gone) {
            const auto it = s.readers.find(label);
            if (it != s.readers.end() && it->second.registration == registration) {
                s.readers.erase(it);
            }
        }
    }
    return out;
}

std::map<std::string, Json> snapshot() {
    auto& s = state();
    std::map<std::string, Json> out;
    std::vector<Collector> collectors;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& [name, value] : s.counters) {
            out[name] = value;
        }
        collectors = s.collectors;
    }
    for (const auto& collector : collectors) {
        try {
            const Json extra = collector ? collector() : Json();
            if (!extra.is_object()) {
                continue;
            }
            for (const auto& [key, value] : extra.items()) {
                out[key] = value;
            }
        } catch (...) {
            // A failing collector is skipped for this line.
        }
    }
    if (const auto figures = platform::allocator_figures()) {
        out["heap_bytes"] = figures->in_use_bytes;
    }
    return out;
}

std::string format_line(std::string_view tag) {
    double elapsed = 0.0;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (s.start) {
            elapsed = pet::monotonic_seconds() - *s.start;
        }
    }
    char t[64];
    std::snprintf(t, sizeof t, "t=%.1fs", elapsed);
    std::string line = "[" + std::string(tag) + "] " + t;
    for (const auto& [key, value] : snapshot()) {
        line += " " + key + "=" + value_text(value);
    }
    return line;
}

void set_enabled(bool enabled, double interval_s) {
    auto& s = state();
    if (!enabled) {
        ENABLED.store(false);
        return;
    }
    log::set_sink(log::set_sink({}));  // build the log's statics before ours need them at exit
    const double interval = std::max(MIN_INTERVAL_S, interval_s);
    ENABLED.store(true);
    {
        std::lock_guard lock(s.mutex);
        if (!s.start) {
            s.start = pet::monotonic_seconds();
        }
    }
    {
        std::lock_guard lock(s.ticker_mutex);
        s.interval_s = interval;
        if (!s.ticker.joinable()) {
            s.ticker = std::thread(ticker_loop);
        }
    }
    char text[160];
    std::snprintf(text, sizeof text, "内存取证已启用（%s=1，每 %.0fs 一行）——仅诊断，默认关闭",
                  ENV_MEM_DEBUG, interval);
    log::info(text);
}

bool env_value_enables(std::string_view value) {
    std::string v;
    for (char c : value) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!v.empty()) {
            v += c;  // inner blanks stay and make the word unknown
        }
    }
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back())))
        v.pop_back();
    return v == "1" || v == "true" || v == "yes" || v == "on";
}

bool init_from_environment() {
    const char* value = std::getenv(ENV_MEM_DEBUG);
    if (!value || !env_value_enables(value)) {
        return false;
    }
    set_enabled(true, DEFAULT_INTERVAL_S);
    return true;
}

void reset_for_tests() {
    ENABLED.store(false);
    auto& s = state();
    s.stop_ticker();
    std::lock_guard lock(s.mutex);
    s.counters.clear();
    s.collectors.clear();
    s.readers.clear();
    s.start.reset();
}

}  // namespace pet::mem_debug
