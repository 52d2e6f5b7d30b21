// Walk-cycle helper: feet that stay planted on the ground while the body
// advances, so a move's stride and progress curve match what the feet do.
#pragma once

#include <functional>

#include <QPointF>

namespace chargen {

struct FootCycle {
    double swing_start = 0;  // share of a step cycle at which the foot lifts
    double swing_end = 0.5;  // share at which it lands again
    double lift = 8;         // highest lift during the swing, px
    double hip_x = 0;        // canvas x around which the foot works
    double phase_shift = 0;  // share of a cycle this foot runs ahead
};

// Position of a foot in body space at loop phase `phase` for a gait with
// `cycles` step cycles per loop, loop stride `stride` and body progress
// `progress`.
QPointF foot_position(const FootCycle& foot, double phase, int cycles, double stride,
                      const std::function<double(double)>& progress);

// Body progress that advances only while one of the feet swings: the body
// waits while both feet stand (crab shuffle).
double shuffle_progress(double phase, int cycles, double a0, double a1, double b0, double b1);

}  // namespace chargen
