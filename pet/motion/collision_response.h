// What one contact does to its two members: the normal impulse with
// restitution, friction and cap, and the position separation step.
#pragma once

#include "pet/motion/collision_types.h"

namespace pet::motion {

// 0 for an immovable member (infinite mass, or mass <= 0), else 1 / mass.
double inverse_mass(const MemberState& member);

// Impulse of one contact with the normal (nx, ny) pointing from A to B.
// No impulse unless the members approach and at least one can move.
ImpulseOutcome solve_collision_impulse(const MemberState& state_a, const MemberState& state_b,
                                       double nx, double ny,
                                       double restitution = DEFAULT_RESTITUTION,
                                       double friction = DEFAULT_FRICTION,
                                       double impulse_cap = DEFAULT_IMPULSE_CAP);

struct SeparationParams {
    double overlap_ratio = 0.6;
    double min_sep = 1.0;
    double max_sep = 12.0;
    double slop = 0.5;
};

// One push that moves the members apart along the normal, shared by inverse
// mass. A forced push removes the whole overlap up to 4 × max_sep.
Separation calculate_position_separation(double overlap, double nx, double ny, double inv_m_a,
                                         double inv_m_b, const SeparationParams& params = {},
                                         bool force_full = false);

}  // namespace pet::motion
