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
#include "tests/motion/reference_solver.h"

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

void expect_same_as_reference(const std::vector<MemberState>& members, const SolveParams& params,
                              const OverlapHistory& history, const SweptContacts& swept,
                              const PairKeySet& ignored, const std::string& what) {
    const SolveResult fast = solve_multi_body_collision(members, params, history, swept, ignored);
    const SolveResult plain = testing::reference_solve(members, params, history, swept, ignored);
    ASSERT_EQ(result_bits(fast), result_bits(plain)) << what;
    ASSERT_EQ(fast.results.size(), plain.results.size()) << what;
    for (std::size_t i = 0; i < fast.results.size(); ++i) {
        ASSERT_EQ(fast.results[i].pair, plain.results[i].pair) << what;
        ASSERT_EQ(fast.results[i].a, plain.results[i].a) << what;
        ASSERT_EQ(fast.results[i].b, plain.results[i].b) << what;
    }
    ASSERT_EQ(fast.overlap_history, plain.overlap_history) << what;
    ASSERT_EQ(fast.combined.size(), plain.combined.size()) << what;
}

void shift(MemberState& m, double dx, double dy) {
    m.x += dx;
    m.y += dy;
    for (Circle& c : m.circles) {
        c.x += dx;
        c.y += dy;
    }
}

// The solver avoids key strings, map look-ups and string sorts; it must
// still give what the plain version gives: on a pile where every pair ties
// in depth, on random crowds with swept contacts and ignored pairs, and with
// ids whose characters sort around the key's '|' (or hold one).
TEST(RandomisedSolver, MatchesThePlainSolverBitForBit) {
    std::vector<MemberState> pile;
    for (int i = 1; i <= 128; ++i) {
        pile.push_back(testing::pet_member("pet-sprite-" + std::to_string(i), 1200.0, 600.0, 160.0,
                                           200.0, 1.0));
    }
    pile.push_back(testing::random_members(1, 0).back());
    OverlapHistory history;
    for (int tick = 0; tick < 6; ++tick) {
        SolveParams params;
        params.tick = tick;
        expect_same_as_reference(pile, params, history, {}, {},
                                 "pile tick " + std::to_string(tick));
        const SolveResult r = solve_multi_body_collision(pile, params, history);
        history = r.overlap_history;
        for (MemberState& m : pile) {
            shift(m, r.combined.at(m.runtime_id).dx, r.combined.at(m.runtime_id).dy);
        }
    }

    const std::vector<std::string> odd_ids = {"a",     "a-b",       "a}",  "a|b", "a|",  "b", "a~",
                                              "a\x7f", "a\xc3\xa9", "a b", "",    "b|c", "a"};
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        std::vector<MemberState> members = testing::random_members(seed, 50);
        std::mt19937 rng(seed);
        for (std::size_t i = 0; i < odd_ids.size(); ++i) {
            MemberState m = members[i * 3];
            m.runtime_id = odd_ids[i];
            shift(m, static_cast<double>(rng() % 7), static_cast<double>(rng() % 5));
            members.push_back(m);
        }
        OverlapHistory old;
        SweptContacts swept;
        PairKeySet ignored;
        for (std::size_t i = 0; i < members.size(); ++i) {
            for (std::size_t k = i + 1; k < members.size(); ++k) {
                const std::string key = pair_key(members[i].runtime_id, members[k].runtime_id);
                const std::uint32_t roll = rng() % 100;
                if (roll < 20) {
                    old[key] = static_cast<int>(rng() % 4);
                } else if (roll < 24) {
                    swept[key] = Contact{true, 0.6, 0.8, 1.0, 10.0, 20.0};
                } else if (roll < 27) {
                    ignored.insert(key);
                }
            }
        }
        old["nobody|at all"] = 2;
        swept["a|"] = Contact{true, 1.0, 0.0, 1.0, 0.0, 0.0};
        expect_same_as_reference(members, {}, old, swept, ignored, "seed " + std::to_string(seed));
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
