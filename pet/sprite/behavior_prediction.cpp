#include "pet/sprite/behavior_prediction.h"

#include <utility>

#include "pet/media/predictive_prewarm.h"

namespace pet::sprite {

namespace {

class PrewarmPredictor final : public Predictor {
  public:
    explicit PrewarmPredictor(PredictionHooks hooks)
        : prewarm_(
              [pools = hooks.pools, rng = hooks.rng](
                  const std::optional<std::string>& exclude) -> std::optional<std::string> {
                  if (!pools) {
                      return std::nullopt;
                  }
                  const PredictionPools p = pools();
                  return media::roll_next({p.idles, p.turns, p.acts, p.moves}, exclude, rng);
              },
              hooks.warm, hooks.should_predict) {}

    void begin_anim(const std::string& name) override { prewarm_.begin_anim(name); }
    bool on_frame(const std::string& name, int n, int frames, double fps, int divisor,
                  double lead_sec, const std::optional<std::string>& exclude) override {
        return prewarm_.on_frame(name, n, frames, fps, divisor, lead_sec, exclude);
    }
    std::optional<std::string> consume(const std::string& context_anim,
                                       const std::optional<std::string>& exclude, bool gap_active,
                                       const std::vector<std::string>& moves) override {
        return prewarm_.consume(context_anim, exclude, gap_active, moves);
    }

  private:
    media::PredictivePrewarm prewarm_;
};

}  // namespace

std::unique_ptr<Predictor> make_idle_predictor(PredictionHooks hooks) {
    return std::make_unique<PrewarmPredictor>(std::move(hooks));
}

}  // namespace pet::sprite
