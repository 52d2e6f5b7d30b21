// Randomised properties of the motion cores: the solver is a pure function
// of its members (bit for bit, whatever their input order), never yields
// NaN over many ticks of a crowded desktop, and the speed limits are
// monotonic.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "pet/motion/collision_solver.h"
#include "pet/motion/physics.h"
#include "tests/motion/random_members.h"

namespace pet::motion {
namespace {

std::vector<std::uint64_t> result_bits(const SolveResult& r) {
    std::vector<std::uint64_t> bits;
    const auto add = [&bits](double v) { bits.push_back(std::bit_cast<std::uint64_t>(v)); };
    for (const ImpulseResult& i : r.results) {
        for (double v :
             {i.nx,   i.ny,   i.j,        i.sep,      i.contact_x, i.contact_y, i.ax,   i.ay,
              i.bx,   i.by,   i.dvx_a,    i.dvy_a,    i.dvx_b,     i.dvy_b,     i.dx_a, i.dy_a,
              i.dx_b, i.dy_b, i.sep_dx_a, i.sep_dy_a, i.sep_dx_b,  i.sep_dy_b}) {
            add(v);
        }
    }
    for (const auto& [id, m] : r.combined) {
        for (double v : {m.dvx, m.dvy, m.dx, m.dy}) {
            add(v);
        }
    }
    return bits;
}

bool has_nan(const SolveResult& r) {
    const auto bad = [](double v) { return !std::isfinite(v); };
    for (const ImpulseResult& i : r.results) {
        for (double v : {i.nx, i.ny, i.j, i.sep, i.contact_x, i.contact_y, i.dvx_a, i.dvy_a,
                         i.dvx_b, i.dvy_b, i.sep_dx_a, i.sep_dy_a, i.sep_dx_b, i.sep_dy_b}) {
            if (bad(v)) {
                return true;
            }
        }
    }
    return std::any_of(r.combined.begin(), r.combined.end(), [&](const auto& entry) {
        const MemberMotion& m = entry.second;
        return bad(m.dvx) || bad(m.dvy) || bad(m.dx) || bad(m.dy);
    });
}

TEST(RandomisedSolver, BitIdenticalRunsWithoutNaNOverManyTicks) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        std::vector<MemberState> members = testing::random_members(seed, 60);
        std::mt19937 shuffle_rng(seed * 7919U);
        OverlapHistory history;
        std::size_t contacts = 0;
        for (int tick = 0; tick < 25; ++tick) {
            SolveParams params;
            params.tick = tick;
            const SolveResult first = solve_multi_body_collision(members, params, history);
            const SolveResult again = solve_multi_body_collision(members, params, history);
            ASSERT_EQ(result_bits(first), result_bits(again))
                << "seed " << seed << " tick " << tick;
            std::vector<MemberState> shuffled = members;
            std::shuffle(shuffled.begin(), shuffled.end(), shuffle_rng);
            const SolveResult second = solve_multi_body_collision(shuffled, params, history);
            ASSERT_EQ(result_bits(first), result_bits(second))
                << "seed " << seed << " tick " << tick;
            ASSERT_EQ(first.overlap_history, second.overlap_history);
            ASSERT_FALSE(has_nan(first)) << "seed " << seed << " tick " << tick;
            contacts += first.results.size();

            // Advance the crowd as the sprite world would: separations,
            // limited velocity changes and 16 ms of motion.
            history = first.overlap_history;
            for (MemberState& m : members) {
                const MemberMotion& motion = first.combined.at(m.runtime_id);
                const Vec2 v = limit_post_hit_velocity(m.vx + motion.dvx, m.vy + motion.dvy);
                const double dx = motion.dx + (m.is_infinite_mass ? 0.0 : v.x * 0.016);
                const double dy = motion.dy + (m.is_infinite_mass ? 0.0 : v.y * 0.016);
                if (!m.is_infinite_mass) {
                    m.vx = v.x;
                    m.vy = v.y;
                }
                m.x += dx;
                m.y += dy;
                for (Circle& c : m.circles) {
                    c.x += dx;
                    c.y += dy;
                }
            }
        }
        EXPECT_GT(contacts, 0u) << "seed " << seed;
    }
}

TEST(RandomisedSpeedLimits, SoftClampAndPostHitLimitAreMonotonic) {
    std::mt19937 rng(20240611U);
    std::uniform_real_distribution<double> speed(0.0, 50000.0);
    std::uniform_real_distribution<double> cap(100.0, 12000.0);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    for (int i = 0; i < 20000; ++i) {
        const double c = cap(rng);
        double s1 = speed(rng);
        double s2 = speed(rng);
        if (s1 > s2) {
            std::swap(s1, s2);
        }
        const double out1 = soft_clamp_speed(s1, c);
        const double out2 = soft_clamp_speed(s2, c);
        ASSERT_LE(out1, out2) << s1 << " " << s2 << " cap " << c;
        ASSERT_LT(out2, c + 1e-9);
        // The post-hit limit only rescales: along one direction it is the
        // same monotonic curve, with no step at the cap.
        const double a = angle(rng);
        const Vec2 v1 = limit_post_hit_velocity(s1 * std::cos(a), s1 * std::sin(a), c);
        const Vec2 v2 = limit_post_hit_velocity(s2 * std::cos(a), s2 * std::sin(a), c);
        ASSERT_LE(std::hypot(v1.x, v1.y), std::hypot(v2.x, v2.y) + 1e-9 * c);
    }
    // Neighbours of the cap stay neighbours.
    for (double c : {3600.0, 4800.0, 6000.0, 9000.0}) {
        EXPECT_NEAR(limit_post_hit_velocity(c - 1, 0, c).x, limit_post_hit_velocity(c + 1, 0, c).x,
                    1.0);
    }
}

}  // namespace
}  // namespace pet::motion
