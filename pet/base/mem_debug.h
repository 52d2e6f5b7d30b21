// Memory forensics (opt-in with KYVPET_MEM_DEBUG): named counters,
// registered collector functions and a registry of the decoder readers'
// frame queues; a background ticker writes one log line a minute, so the
// process's own numbers can be lined up against an outside memory curve.
//
// Recording sites test ENABLED first and do nothing else while it is false.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::mem_debug {

inline constexpr const char* ENV_MEM_DEBUG = "KYVPET_MEM_DEBUG";
inline constexpr double DEFAULT_INTERVAL_S = 60.0;
inline constexpr double MIN_INTERVAL_S = 5.0;

extern std::atomic<bool> ENABLED;

// A decoder reader's frame queue as the forensics see it. The queue answers
// under its own lock and counts only real frames (no end markers).
class FrameQueueProbe {
  public:
    virtual ~FrameQueueProbe() = default;
    struct Load {
        std::int64_t frames = 0;
        std::int64_t bytes = 0;
    };
    virtual Load load() const = 0;
};

// A decoder reader thread as the forensics see it.
class ReaderThreadProbe {
  public:
    virtual ~ReaderThreadProbe() = default;
    virtual bool running() const = 0;
};

// Returns extra entries for the log line: a JSON object of numbers or texts.
// A collector that throws or returns anything else is skipped for that line.
using Collector = std::function<json::Json()>;

void bump(std::string_view name, std::int64_t n = 1);
void register_collector(Collector collector);

// Registers (or replaces) the reader under `label`; references are not
// owning, so the registry never keeps a queue or a thread alive.
void note_reader(std::string label, std::weak_ptr<const FrameQueueProbe> queue,
                 std::weak_ptr<const ReaderThreadProbe> thread, std::int64_t frame_bytes);

struct ReaderLoad {
    std::string label;
    std::int64_t frames = 0;
    std::int64_t bytes = 0;
};
// Every registered reader whose queue and thread still exist and whose
// thread runs; the others are removed.
std::vector<ReaderLoad> live_readers();

// Counters, then every collector's entries merged in (later keys win), then
// the allocator's figures where the platform reports them; in key order.
std::map<std::string, json::Json> snapshot();

// "[tag] t=12.3s key=value ...".
std::string format_line(std::string_view tag = "MEM");

// Enabling sets the flag, the start time (once) and starts the ticker
// thread (once); the interval is never below 5 s.
void set_enabled(bool enabled, double interval_s = DEFAULT_INTERVAL_S);

// "1", "true", "yes" or "on", trimmed and in any case.
bool env_value_enables(std::string_view value);

// At process start: enables with the 60 s interval when KYVPET_MEM_DEBUG
// says so. Returns whether it enabled.
bool init_from_environment();

// Tests only: stops the ticker and forgets counters, collectors, readers
// and the start time.
void reset_for_tests();

}  // namespace pet::mem_debug
