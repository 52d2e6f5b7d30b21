#include "pet/motion/collision_response.h"

#include <algorithm>
#include <cmath>

namespace pet::motion {
namespace {

constexpr double TANGENT_EPSILON = 0.000001;

bool is_static_immovable(const MemberState& m, double inv_mass) {
    return inv_mass == 0.0 && (m.flags & FLAG_STATIC) != 0;
}

bool is_thrown_movable(const MemberState& m, double inv_mass) {
    return inv_mass > 0.0 && (m.flags & FLAG_THROWN) != 0;
}

}  // namespace

double inverse_mass(const MemberState& member) {
    if (member.is_infinite_mass || member.mass <= 0.0) {
        return 0.0;
    }
    return 1.0 / member.mass;
}

ImpulseOutcome solve_collision_impulse(const MemberState& state_a, const MemberState& state_b,
                                       double nx, double ny, double restitution, double friction,
                                       double impulse_cap) {
    const double wa = inverse_mass(state_a);
    const double wb = inverse_mass(state_b);
    if (wa == 0.0 && wb == 0.0) {
        return {};
    }
    const double rvx = state_b.vx - state_a.vx;
    const double rvy = state_b.vy - state_a.vy;
    const double vn = rvx * nx + rvy * ny;
    if (vn >= 0.0) {
        return {};
    }
    double e = std::clamp(restitution, 0.0, 1.0);
    if (wa == 0.0 || wb == 0.0) {
        const bool static_wall =
            is_static_immovable(state_a, wa) || is_static_immovable(state_b, wb);
        if (static_wall) {
            const bool thrown = is_thrown_movable(state_a, wa) || is_thrown_movable(state_b, wb);
            if (!thrown) {
                e = STATIC_RESTITUTION;
            }
        } else {
            e = 0.0;  // a dragged pet pushes without bounce
        }
    }
    if (vn >= -IMPULSE_MIN_APPROACH_SPEED) {
        e = 0.0;
    }
    const double w = wa + wb;
    double jn = -(1.0 + e) * vn / w;
    jn = std::min(jn, impulse_cap / std::max(wa, wb));

    const double tx = -ny;
    const double ty = nx;
    const double vt = rvx * tx + rvy * ty;
    double jt = 0.0;
    if (std::abs(vt) > TANGENT_EPSILON && friction > 0.0) {
        const double limit = friction * std::abs(jn);
        jt = std::clamp(-vt / w, -limit, limit);
    }
    const double jx = jn * nx + jt * tx;
    const double jy = jn * ny + jt * ty;
    return {jn, -jx * wa, -jy * wa, jx * wb, jy * wb};
}

Separation calculate_position_separation(double overlap, double nx, double ny, double inv_m_a,
                                         double inv_m_b, const SeparationParams& params,
                                         bool force_full) {
    const double w = inv_m_a + inv_m_b;
    if (w <= 0.0) {
        return {};
    }
    const double effective = std::max(0.0, overlap - params.slop);
    if (effective == 0.0 && !force_full) {
        return {};
    }
    double distance;
    if (force_full) {
        distance = std::min(overlap, 4.0 * params.max_sep);
    } else {
        distance = std::clamp(effective * params.overlap_ratio, params.min_sep, params.max_sep);
    }
    const double share_a = distance * inv_m_a / w;
    const double share_b = distance * inv_m_b / w;
    return {distance, -nx * share_a, -ny * share_a, nx * share_b, ny * share_b};
}

}  // namespace pet::motion
