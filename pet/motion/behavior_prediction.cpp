#include "pet/motion/behavior_prediction.h"

namespace pet::motion {

std::unique_ptr<Predictor> make_idle_predictor(PredictionHooks /*hooks*/) {
    return std::make_unique<Predictor>();
}

}  // namespace pet::motion
