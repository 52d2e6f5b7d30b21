// The pet's next animation, rolled shortly before the current one ends and
// warmed in the background, so that the switch finds its first frame ready.
//
// roll_next is the one place where the odds of the next-animation choice
// (idle, turn, act, move) are applied; the predictor only times the roll and
// judges later whether its result still fits. It knows no windows or clips:
// its owner hands it the roll and the warm.
//
// A predictor and the roll functions live on their owner's GUI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/random_source.h"

namespace pet::media {

// The pools a roll draws from; an empty pool is a missing one.
struct RollPools {
    std::vector<std::string> idles;
    std::vector<std::string> turns;
    std::vector<std::string> acts;
    std::vector<std::string> moves;
};

// The four outcomes of a roll. roll_bucket is where the odds apply: the
// roll below and the behaviour's own choice of what comes next both ask it.
enum class RollBucket { Idle, Turn, Act, Walk };
// The bucket of a uniform draw r in [0, 1): 30 % idle, 10 % turn, 40 % act,
// 20 % walk.
RollBucket roll_bucket(double r);

// A uniform pick among the pool's names other than `exclude` (the whole pool
// when only `exclude` is in it); nothing for an empty pool. Draws one pick
// from `rng` (the process's generator without) when the pool has names.
std::optional<std::string> pick_from_pool(const std::vector<std::string>& pool,
                                          const std::optional<std::string>& exclude = std::nullopt,
                                          RandomSource* rng = nullptr);

// 30 % idle, 10 % turn, 40 % act, 20 % move; an empty idle, turn or move
// pool falls back to the acts. A move may repeat the current animation,
// nothing else may. Nothing when the chosen pool and its fallback are empty.
// Draws one uniform number for the branch, then one pick inside the pool.
std::optional<std::string> roll_next(const RollPools& pools,
                                     const std::optional<std::string>& exclude = std::nullopt,
                                     RandomSource* rng = nullptr);

struct Prediction {
    std::string name;          // the predicted animation
    std::string context_anim;  // what was playing when it was rolled
    long long gen = 0;         // the animation generation of that moment
};

struct PredictionCounts {
    long long made = 0;
    long long hit = 0;
    long long miss_invalid = 0;
};

class PredictivePrewarm {
  public:
    using RollFn = std::function<std::optional<std::string>(const std::optional<std::string>&)>;
    using WarmFn = std::function<void(const std::string&)>;
    using ShouldPredictFn = std::function<bool(const std::string&)>;

    PredictivePrewarm(RollFn roll, WarmFn warm, ShouldPredictFn should_predict);

    const std::optional<Prediction>& prediction() const { return prediction_; }
    long long generation() const { return generation_; }
    const PredictionCounts& counts() const { return counts_; }

    // A new animation was bound. The stored prediction stays: consume
    // judges it, and the new generation makes it stale.
    void begin_anim(const std::string& name);
    // Drops the prediction (hidden, paused, another character).
    void clear();

    // Frame `n` of `frames` of `name` is showing: rolls and warms once per
    // generation, as soon as the remaining wall time is within `lead_sec`.
    // A decode throttle `divisor` above 1 stretches that time. True when a
    // prediction was made now.
    bool on_frame(const std::string& name, long long n, long long frames, double fps, int divisor,
                  double lead_sec, const std::optional<std::string>& exclude = std::nullopt);

    // Takes the prediction: its name when it was made for `context_anim` in
    // this generation and does not repeat `exclude` (a name of `moves` may);
    // nothing otherwise. `gap_active` does not change the answer.
    std::optional<std::string> consume(const std::string& context_anim,
                                       const std::optional<std::string>& exclude, bool gap_active,
                                       const std::vector<std::string>& moves = {});

  private:
    RollFn roll_;
    WarmFn warm_;
    ShouldPredictFn should_predict_;
    std::optional<Prediction> prediction_;
    long long generation_ = 0;
    PredictionCounts counts_;
};

}  // namespace pet::media
