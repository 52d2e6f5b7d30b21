#include <gtest/gtest.h>

#include <cmath>

#include "pet/motion/collision_shapes.h"
#include "pet/motion/collision_solver.h"
#include "tests/motion/random_members.h"

namespace pet::motion {
namespace {

using testing::pet_member;

MemberState square(const char* id, double left, double top = 0.0, double size = 100.0) {
    return pet_member(id, left, top, size, size, 0.72);
}

double displacement_x(const SolveResult& r, const char* id) {
    return r.combined.at(id).dx;
}

TEST(CollisionSolver, CoincidentCentresSeparateAlongTheHashDirection) {
    const std::vector<MemberState> members = {square("pet-sprite-2", 0), square("pet-sprite-1", 0)};
    const SolveResult r = solve_multi_body_collision(members);
    ASSERT_EQ(r.results.size(), 1u);
    const ImpulseResult& hit = r.results[0];
    EXPECT_EQ(hit.pair, "pet-sprite-1|pet-sprite-2");
    EXPECT_EQ(hit.a, "pet-sprite-1");
    const Vec2 u = stable_hash_direction("pet-sprite-1", "pet-sprite-2");
    EXPECT_EQ(hit.nx, u.x);
    EXPECT_EQ(hit.ny, u.y);
    EXPECT_EQ(hit.j, 0.0);  // at rest: only a position push
    // Four iterations of the 12 px cap, shared equally, in opposite directions.
    const MemberMotion a = r.combined.at("pet-sprite-1");
    const MemberMotion b = r.combined.at("pet-sprite-2");
    EXPECT_NEAR(a.dx, -24 * u.x, 1e-9);
    EXPECT_NEAR(a.dy, -24 * u.y, 1e-9);
    EXPECT_EQ(b.dx, -a.dx);
    EXPECT_EQ(b.dy, -a.dy);
    EXPECT_DOUBLE_EQ(hit.sep, 12.0);
    EXPECT_DOUBLE_EQ(hit.sep_dx_a, a.dx);
}

TEST(CollisionSolver, SweptContactCatchesTunnelling) {
    // A crossed B between two ticks; neither snapshot overlaps.
    MemberState a = square("pet-sprite-1", 300, 200);
    a.vx = 3000;
    const MemberState b = square("pet-sprite-2", 150, 200);
    const CircleChain a_prev = circles_from_rect(0, 200, 100, 100);
    const Contact swept = swept_circle_chain_collision(a_prev, a.circles, b.circles, b.circles);
    ASSERT_TRUE(swept.collided);
    ASSERT_FALSE(check_collision_members(a, b).collided);

    const SolveResult r =
        solve_multi_body_collision({a, b}, {}, {}, {{pair_key(a.runtime_id, b.runtime_id), swept}});
    ASSERT_EQ(r.results.size(), 1u);
    const ImpulseResult& hit = r.results[0];
    EXPECT_DOUBLE_EQ(hit.nx, 1.0);
    EXPECT_GT(hit.j, 0.0);
    EXPECT_LT(hit.dvx_a, 0.0);
    EXPECT_DOUBLE_EQ(hit.sep, 1.0);  // one nominal push, no iterations
    EXPECT_DOUBLE_EQ(displacement_x(r, "pet-sprite-1"), -0.5);
    EXPECT_DOUBLE_EQ(displacement_x(r, "pet-sprite-2"), 0.5);
    EXPECT_EQ(r.overlap_history.at(hit.pair), 1);
}

TEST(CollisionSolver, FilteredPairsYieldNoResult) {
    const MemberState a = square("pet-sprite-1", 0);
    const MemberState b = square("pet-sprite-2", 50);
    const std::string key = pair_key(a.runtime_id, b.runtime_id);
    EXPECT_TRUE(solve_multi_body_collision({a, b}, {}, {}, {}, {key}).results.empty());
    for (int change : {-FLAG_VISIBLE, -FLAG_COLLISION_ENABLED, FLAG_PAUSED}) {
        MemberState filtered = b;
        filtered.flags += change;
        const SolveResult r = solve_multi_body_collision({a, filtered});
        EXPECT_TRUE(r.results.empty()) << change;
        EXPECT_EQ(r.combined.size(), 2u);
        EXPECT_EQ(displacement_x(r, "pet-sprite-1"), 0.0);
    }
}

TEST(CollisionSolver, ThirdConsecutiveContactForcesFullSeparation) {
    const MemberState a = square("pet-sprite-1", 0);
    const MemberState b = square("pet-sprite-2", 50);  // 50 px deep
    const std::string key = pair_key(a.runtime_id, b.runtime_id);

    const SolveResult first = solve_multi_body_collision({a, b}, {}, {{key, 1}});
    EXPECT_EQ(first.overlap_history.at(key), 2);
    // Four unforced steps of at most 12 px.
    EXPECT_DOUBLE_EQ(displacement_x(first, "pet-sprite-2") - displacement_x(first, "pet-sprite-1"),
                     12 + 12 + 12 + 8.1);

    const SolveResult third = solve_multi_body_collision({a, b}, {}, {{key, 2}});
    // 48 px forced, then the remaining 2 px forced: fully apart.
    EXPECT_DOUBLE_EQ(displacement_x(third, "pet-sprite-2") - displacement_x(third, "pet-sprite-1"),
                     50.0);
    EXPECT_DOUBLE_EQ(third.results[0].sep, 2.0);
    EXPECT_EQ(third.overlap_history.at(key), 0);
    // The next contact counts from 1 again.
    EXPECT_EQ(solve_multi_body_collision({a, b}, {}, third.overlap_history).overlap_history.at(key),
              1);
}

TEST(CollisionSolver, RepeatedFastContactIsInelastic) {
    MemberState a = square("pet-sprite-1", 0);
    MemberState b = square("pet-sprite-2", 90);
    a.vx = 400;
    b.vx = -400;
    const std::string key = pair_key(a.runtime_id, b.runtime_id);
    const SolveResult fresh = solve_multi_body_collision({a, b});
    EXPECT_DOUBLE_EQ(fresh.results[0].dvx_a, -728.0);
    const SolveResult stuck = solve_multi_body_collision({a, b}, {}, {{key, 2}});
    EXPECT_DOUBLE_EQ(stuck.results[0].j, 400.0);
    EXPECT_DOUBLE_EQ(stuck.results[0].dvx_a, -400.0);
    EXPECT_DOUBLE_EQ(stuck.results[0].dvx_b, 400.0);
}

TEST(CollisionSolver, IterationsStopOnceNoOverlapExceedsTheSlop) {
    // Three pets in a row, each pair 2 px deep: 1 px pushes until 0.5 px remain.
    const std::vector<MemberState> row = {square("pet-sprite-1", 0), square("pet-sprite-2", 98),
                                          square("pet-sprite-3", 196)};
    SolveParams many;
    many.max_separation_iterations = 10;
    const SolveResult r = solve_multi_body_collision(row, many);
    EXPECT_DOUBLE_EQ(displacement_x(r, "pet-sprite-1"), -1.5);
    EXPECT_DOUBLE_EQ(displacement_x(r, "pet-sprite-2"), 0.0);
    EXPECT_DOUBLE_EQ(displacement_x(r, "pet-sprite-3"), 1.5);
    SolveParams two;
    two.max_separation_iterations = 2;
    EXPECT_DOUBLE_EQ(displacement_x(solve_multi_body_collision(row, two), "pet-sprite-1"), -1.0);
    // Each member's per-pair sums add up to its total displacement.
    EXPECT_DOUBLE_EQ(r.results[0].sep_dx_b + r.results[1].sep_dx_a, 0.0);
}

TEST(CollisionSolver, PairsFirstTouchingAfterAPushAreNotAdded) {
    const std::vector<MemberState> members = {square("pet-sprite-1", 0), square("pet-sprite-2", 90),
                                              square("pet-sprite-3", 191)};
    const SolveResult r = solve_multi_body_collision(members);
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_GT(displacement_x(r, "pet-sprite-2"), 1.0);  // now overlaps pet 3
    EXPECT_EQ(displacement_x(r, "pet-sprite-3"), 0.0);
    EXPECT_EQ(r.overlap_history.size(), 1u);
}

TEST(CollisionSolver, TwoImmovableMembersProduceNothing) {
    MemberState hand = square("pet-sprite-1", 0);
    hand.is_infinite_mass = true;
    hand.vx = 2000;
    MemberState wall = square(ISLAND_MEMBER_ID, 30);
    wall.is_infinite_mass = true;
    wall.flags |= FLAG_STATIC;
    const SolveResult r = solve_multi_body_collision({hand, wall});
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0].j, 0.0);
    EXPECT_EQ(r.results[0].sep, 0.0);
    EXPECT_EQ(displacement_x(r, "pet-sprite-1"), 0.0);
    EXPECT_EQ(r.results[0].a, ISLAND_MEMBER_ID);  // "island" sorts before every pet
}

}  // namespace
}  // namespace pet::motion
