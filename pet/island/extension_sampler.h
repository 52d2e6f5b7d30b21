// Reads the island's component segments (providers of installed
// components and segments registered at run time) on one background thread
// and keeps the latest sample of each subscribed segment for the island to
// poll. One worker per sampler however many components there are, and
// never a second one beside a worker still inside a provider call: a
// stopped worker retires and the next start adopts it. Two slow reads in a
// row blow a segment's fuse until it is subscribed again. Samples of an
// older epoch, or of an earlier subscription of their segment, are never
// published.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "pet/base/json_dialect.h"
#include "pet/island/segment_declaration.h"
#include "pet/island/segments.h"

namespace pet::island {

inline constexpr double EXTENSION_DEFAULT_INTERVAL_SECONDS = 1.0;
inline constexpr double EXTENSION_MIN_INTERVAL_SECONDS = 0.5;
inline constexpr double EXTENSION_MAX_INTERVAL_SECONDS = 60.0;
inline constexpr const char* EXTENSION_THREAD_NAME = "pet-island-ext";
inline constexpr double BLOCK_BUDGET_SECONDS = 2.0;
inline constexpr int BLOCK_LIMIT = 2;

struct ExtensionSample {
    std::string segment_id;
    std::string state = STATE_SAMPLING;
    std::string text;                     // empty unless `ok`
    std::optional<json::Json> raw_value;  // what the read returned
    std::string error_reason;
    double sampled_at = 0;  // monotonic seconds at its start
    long epoch = 0;
    long token = 0;

    // What decides a repaint; the raw value is not part of it.
    std::tuple<std::string, std::string, std::string> display_key() const {
        return {state, text, error_reason};
    }
};

// 0.5..60 s; what is not a number, or NaN, gives 1 s.
double clamp_extension_interval(const json::Json& value);

using SegmentResolver = std::function<DeclarationPtr(const std::string& segment_id)>;
using MonotonicClock = std::function<double()>;

// The registered segment of that id, else the component's provider with
// its manifest; throws ProviderUnavailable or ProviderBroken.
DeclarationPtr resolve_declaration(const std::string& segment_id);

class ExtensionSampler {
  public:
    explicit ExtensionSampler(const json::Json& interval = EXTENSION_DEFAULT_INTERVAL_SECONDS,
                              MonotonicClock clock = {}, SegmentResolver resolver = {},
                              double block_budget = BLOCK_BUDGET_SECONDS,
                              int block_limit = BLOCK_LIMIT);
    // Stops without waiting; a worker inside a provider call finishes it
    // on its own.
    ~ExtensionSampler();
    ExtensionSampler(const ExtensionSampler&) = delete;
    ExtensionSampler& operator=(const ExtensionSampler&) = delete;

    double interval() const;
    bool running() const;
    long epoch() const;
    int subscriber_count() const;
    // Workers alive, retiring ones included.
    int live_workers() const;

    std::map<std::string, ExtensionSample> snapshot() const;
    std::string blocked_reason(const std::string& segment_id) const;

    double set_interval(const json::Json& value);
    int subscribe(const std::string& segment_id);
    int unsubscribe(const std::string& segment_id);
    void clear();

    // True when a worker was started or adopted (the epoch then rises).
    bool start();
    void stop(bool wait = false, double timeout = 2.0);
    // Bounded: about a second for the worker and one for each retiring one.
    void close();

    // One sample on the caller's thread, not published; the fuse is not
    // consulted.
    ExtensionSample sample_once(const std::string& segment_id,
                                std::optional<long> epoch = std::nullopt);

    struct Core;

  private:
    std::shared_ptr<Core> core_;
};

}  // namespace pet::island
