// Mass, tie-breaking direction and the contact tests of the collision core:
// circle chains, axis-aligned ellipses and swept chains. Pure functions; the
// same arguments give the same result bit for bit.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "pet/motion/collision_types.h"
#include "pet/motion/motion_math.h"

namespace pet::motion {

// Mass relative to a pet of the default size, clamped to 0.5..2.5. With both
// base radii above 0.0001 it is the body area relative to the base body;
// otherwise it follows the pet scale and the radii are not used.
double calculate_mass(double radius_x, double radius_y,
                      std::optional<double> base_radius_x = std::nullopt,
                      std::optional<double> base_radius_y = std::nullopt,
                      double scale = DEFAULT_BASE_SCALE,
                      double collision_mass_scale = DEFAULT_MASS_SCALE);

// The two ids in ascending code-point order joined by "|".
std::string pair_key(std::string_view id_a, std::string_view id_b);

// Unit vector for coincident centres, fixed per pair of ids and independent
// of chance or process; swapping the arguments negates it.
Vec2 stable_hash_direction(std::string_view id_a, std::string_view id_b);

// The hash direction of one pair, computed on first use only (it costs a
// SHA-256) and then kept, so a caller testing the same pair again and again
// pays for it once.
class PairHashDirection {
  public:
    PairHashDirection(std::string_view id_a, std::string_view id_b) : id_a_(id_a), id_b_(id_b) {}
    Vec2 get() {
        if (!value_) {
            value_ = stable_hash_direction(id_a_, id_b_);
        }
        return *value_;
    }

  private:
    std::string_view id_a_;
    std::string_view id_b_;
    std::optional<Vec2> value_;
};

// Three equal circles along the longer mid-line of a rectangle.
CircleChain circles_from_rect(double left, double top, double width, double height);

// Smallest surface gap between two chains (negative: penetration); returns
// at once when it reaches 0, and `limit` when no pair is closer.
double circle_chain_min_gap(const CircleChain& circles1, const CircleChain& circles2,
                            double limit = std::numeric_limits<double>::infinity());

// Contact of the deepest overlapping circle pair.
Contact check_collision_circles(const CircleChain& circles1, const CircleChain& circles2,
                                std::string_view id1 = {}, std::string_view id2 = {});

// Earliest first touch of two chains moving from their previous to their
// current positions; circle i of one snapshot pairs with circle i of the
// other. The overlap of a swept contact is a nominal 1.0 px.
TimedContact swept_circle_chain_collision_at_t(const CircleChain& a_prev, const CircleChain& a_curr,
                                               const CircleChain& b_prev,
                                               const CircleChain& b_curr);
Contact swept_circle_chain_collision(const CircleChain& a_prev, const CircleChain& a_curr,
                                     const CircleChain& b_prev, const CircleChain& b_curr);

Contact check_collision_ellipse(double x1, double y1, double rx1, double ry1, double x2, double y2,
                                double rx2, double ry2, std::string_view id1 = {},
                                std::string_view id2 = {});

// Circle chains when both members have one (after a broad phase on the body
// rectangles), else the ellipse test.
Contact check_collision_members(const MemberState& a, const MemberState& b);

// The member test with each member (centre and every circle) moved by an
// offset, without copying the members.
Contact check_collision_members_shifted(const MemberState& a, Vec2 offset_a, const MemberState& b,
                                        Vec2 offset_b);
// The same with the pair's hash direction kept by the caller; `hash` must
// have been made from a's and b's ids in this order.
Contact check_collision_members_shifted(const MemberState& a, Vec2 offset_a, const MemberState& b,
                                        Vec2 offset_b, PairHashDirection& hash);

}  // namespace pet::motion
