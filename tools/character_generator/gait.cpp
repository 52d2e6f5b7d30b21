#include "gait.h"

#include <cmath>

#include "pose.h"

namespace chargen {

namespace {

// World x of a foot (before centring), in step units, and its lift share.
std::pair<double, double> foot_world(const FootCycle& foot, double cycle_phase) {
    double c = cycle_phase + foot.phase_shift;
    const double whole = std::floor(c);
    const double frac = c - whole;
    const double span = foot.swing_end - foot.swing_start;
    double s = span > 0 ? (frac - foot.swing_start) / span : 0;
    double lift = 0;
    double advance;
    if (s < 0) {
        advance = 0;
    } else if (s > 1) {
        advance = 1;
    } else {
        advance = ease(s);
        lift = std::sin(M_PI * s);
    }
    return {whole + advance, lift};
}

}  // namespace

QPointF foot_position(const FootCycle& foot, double phase, int cycles, double stride,
                      const std::function<double(double)>& progress) {
    const double step = stride / cycles;
    // Centre the foot's path around its hip: mean of its canvas offset.
    double mean = 0;
    constexpr int SAMPLES = 240;
    for (int i = 0; i < SAMPLES; ++i) {
        const double ph = static_cast<double>(i) / SAMPLES;
        mean += foot_world(foot, ph * cycles).first * step - stride * progress(ph);
    }
    mean /= SAMPLES;
    const auto [world, lift] = foot_world(foot, phase * cycles);
    const double x = world * step - stride * progress(phase) - mean + foot.hip_x;
    return {x, -foot.lift * lift};
}

double shuffle_progress(double phase, int cycles, double a0, double a1, double b0, double b1) {
    const double c = phase * cycles;
    const double whole = std::floor(c);
    const double frac = c - whole;
    const double within = 0.5 * seg(frac, a0, a1) + 0.5 * seg(frac, b0, b1);
    return (whole + within) / cycles;
}

}  // namespace chargen
