// The seam to the predictive prewarm: shortly before an idle or an action
// ends, the next animation is rolled ahead and its first frame decoded in
// the background. The behaviour drives one predictor per pet through this
// face; the default one is media::PredictivePrewarm rolling this pet's pools
// with the controller's random source, so a prediction keeps the chain's
// odds. The base class predicts nothing (the behaviour then rolls afresh at
// every end).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/random_source.h"

namespace pet::sprite {

// The pools a predicted roll draws from, read when it rolls.
struct PredictionPools {
    std::vector<std::string> idles;
    std::vector<std::string> turns;
    std::vector<std::string> acts;
    std::vector<std::string> moves;
    std::vector<std::string> clicks;
};

// What the behaviour gives each pet's predictor.
struct PredictionHooks {
    // This pet's pools now (the character may change).
    std::function<PredictionPools()> pools;
    // The controller's random source, so the long-run mix stays one roll's.
    RandomSource* rng = nullptr;
    // Decode the first frame of `name` in the background.
    std::function<void(const std::string&)> warm;
    // Whether a predicted name is worth warming.
    std::function<bool(const std::string&)> should_predict;
};

class Predictor {
  public:
    virtual ~Predictor() = default;
    // A new animation was bound: a new generation.
    virtual void begin_anim(const std::string& /*name*/) {}
    // Called every tick near the end; true when a prediction was made now.
    virtual bool on_frame(const std::string& /*name*/, int /*n*/, int /*frames*/, double /*fps*/,
                          int /*divisor*/, double /*lead_sec*/,
                          const std::optional<std::string>& /*exclude*/) {
        return false;
    }
    // The predicted name when it is still valid for this context; the slot
    // is emptied either way.
    virtual std::optional<std::string> consume(const std::string& /*context_anim*/,
                                               const std::optional<std::string>& /*exclude*/,
                                               bool /*gap_active*/,
                                               const std::vector<std::string>& /*moves*/) {
        return std::nullopt;
    }
};

using PredictorFactory = std::function<std::unique_ptr<Predictor>(PredictionHooks)>;

// The behaviour's default: a media::PredictivePrewarm whose roll is
// media::roll_next over `hooks.pools()` (the clicks are not rolled) with
// `hooks.rng` (the process's generator when absent), and whose warm and
// should-predict are the hooks'.
std::unique_ptr<Predictor> make_idle_predictor(PredictionHooks hooks);

}  // namespace pet::sprite
