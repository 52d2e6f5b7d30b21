// A scripted random source for the behaviour's draws: uniform numbers from a
// queue, integers at the top of their range, picks at a chosen index.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>

#include "pet/base/random_source.h"

namespace pet::testing {

// Uniform draws come from a queue (then `fallback_uniform`); integers are
// the top of their range; picks take `next_index` (within the list).
class ScriptedBehaviorRandom final : public RandomSource {
  public:
    std::deque<double> uniforms;
    double fallback_uniform = 0.5;
    std::size_t next_index = 0;
    int uniform_draws = 0;

    int randint(int /*lo*/, int hi) override { return hi; }
    std::size_t pick_index(std::size_t count) override { return std::min(next_index, count - 1); }
    double uniform() override {
        ++uniform_draws;
        if (uniforms.empty()) {
            return fallback_uniform;
        }
        const double r = uniforms.front();
        uniforms.pop_front();
        return r;
    }
};

}  // namespace pet::testing
