#include "pet/media/predictive_prewarm.h"

#include <algorithm>
#include <cmath>

#include "pet/base/perf_stats.h"
#include "pet/media/catalogue.h"

namespace pet::media {

namespace {

void count_stat(const char* name) {
    if (perfstats::ENABLED.load(std::memory_order_relaxed)) {
        perfstats::note(name);
    }
}

bool contains(const std::vector<std::string>& pool, const std::string& name) {
    return std::find(pool.begin(), pool.end(), name) != pool.end();
}

}  // namespace

std::optional<std::string> pick_from_pool(const std::vector<std::string>& pool,
                                          const std::optional<std::string>& exclude,
                                          RandomSource* rng) {
    if (pool.empty()) {
        return std::nullopt;
    }
    RandomSource& random = rng != nullptr ? *rng : default_random_source();
    std::vector<std::string> candidates;
    candidates.reserve(pool.size());
    for (const std::string& name : pool) {
        if (!exclude || name != *exclude) {
            candidates.push_back(name);
        }
    }
    const std::vector<std::string>& from = candidates.empty() ? pool : candidates;
    // A misbehaving source never indexes past the end.
    return from[std::min(random.pick_index(from.size()), from.size() - 1)];
}

RollBucket roll_bucket(double r) {
    if (r < P_IDLE) {
        return RollBucket::Idle;
    }
    if (r < P_TURN) {
        return RollBucket::Turn;
    }
    if (r < P_ACTS) {
        return RollBucket::Act;
    }
    return RollBucket::Walk;
}

std::optional<std::string> roll_next(const RollPools& pools,
                                     const std::optional<std::string>& exclude, RandomSource* rng) {
    RandomSource& random = rng != nullptr ? *rng : default_random_source();
    const auto or_acts = [&](const std::vector<std::string>& pool) {
        return pick_from_pool(pool.empty() ? pools.acts : pool, exclude, &random);
    };
    switch (roll_bucket(random.uniform())) {
        case RollBucket::Idle:
            return or_acts(pools.idles);
        case RollBucket::Turn:
            return or_acts(pools.turns);
        case RollBucket::Act:
            return pick_from_pool(pools.acts, exclude, &random);
        case RollBucket::Walk:
            break;
    }
    if (pools.moves.empty()) {
        return pick_from_pool(pools.acts, exclude, &random);
    }
    return pick_from_pool(pools.moves, std::nullopt, &random);
}

PredictivePrewarm::PredictivePrewarm(RollFn roll, WarmFn warm, ShouldPredictFn should_predict)
    : roll_(std::move(roll)), warm_(std::move(warm)), should_predict_(std::move(should_predict)) {}

void PredictivePrewarm::begin_anim(const std::string& /*name*/) {
    ++generation_;
}

void PredictivePrewarm::clear() {
    prediction_.reset();
}

bool PredictivePrewarm::on_frame(const std::string& name, long long n, long long frames, double fps,
                                 int divisor, double lead_sec,
                                 const std::optional<std::string>& exclude) {
    if (prediction_ && prediction_->gen == generation_) {
        return false;
    }
    if (!(fps > 0.0) || frames <= 0 || n < 0) {
        return false;
    }
    // Throttled decoding stretches the wall time, which a plain frame timer
    // would miss.
    const double effective_fps = fps / std::max(1, divisor);
    if (!(effective_fps > 0.0) || !std::isfinite(effective_fps)) {
        return false;
    }
    const double remaining = static_cast<double>(frames - 1 - n) / effective_fps;
    if (!(remaining <= lead_sec)) {
        return false;
    }
    std::optional<std::string> predicted;
    try {
        predicted = roll_ ? roll_(exclude) : std::nullopt;
    } catch (...) {
        predicted.reset();
    }
    if (!predicted) {
        return false;
    }
    // Stored whatever it is: rolling again until an act came up would shift
    // the long-run mix of the chain. Only the warm is filtered.
    prediction_ = Prediction{*predicted, name, generation_};
    try {
        if (should_predict_ && should_predict_(*predicted) && warm_) {
            warm_(*predicted);
        }
    } catch (...) {
        // A warm that did not happen only costs a decode at the switch.
    }
    count_stat("predict.made");
    ++counts_.made;
    return true;
}

std::optional<std::string> PredictivePrewarm::consume(const std::string& context_anim,
                                                      const std::optional<std::string>& exclude,
                                                      bool /*gap_active*/,
                                                      const std::vector<std::string>& moves) {
    if (!prediction_) {
        return std::nullopt;
    }
    const Prediction taken = std::move(*prediction_);
    prediction_.reset();
    const bool repeats = exclude && taken.name == *exclude && !contains(moves, taken.name);
    if (taken.context_anim != context_anim || taken.gen != generation_ || repeats) {
        count_stat("predict.miss_invalid");
        ++counts_.miss_invalid;
        return std::nullopt;
    }
    count_stat("predict.hit");
    ++counts_.hit;
    return taken.name;
}

}  // namespace pet::media
