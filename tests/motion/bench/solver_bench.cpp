// One multi-body solver step over the most members one process can have:
// 128 pets and the island (129 members), scattered over a desktop so that
// many overlap, and the same pets piled on one spot. Run:
// build-*/tests/motion/bench/bench_motion_solver
#include <benchmark/benchmark.h>

#include "pet/motion/collision_solver.h"
#include "tests/motion/random_members.h"
#include "tests/motion/reference_solver.h"

namespace {

using pet::motion::MemberState;
using pet::motion::OverlapHistory;
using pet::motion::solve_multi_body_collision;

void BM_SolverStep129Members(benchmark::State& state) {
    const auto members = pet::motion::testing::random_members(42, 128, /*twins=*/false);
    std::size_t contacts = 0;
    for (auto _ : state) {
        const auto result = solve_multi_body_collision(members);
        contacts = result.results.size();
        benchmark::DoNotOptimize(result.combined);
    }
    state.counters["members"] = static_cast<double>(members.size());
    state.counters["contacts"] = static_cast<double>(contacts);
}
BENCHMARK(BM_SolverStep129Members)->Unit(benchmark::kMicrosecond);

// The common case: the same crowd spread out so that few pets touch.
void BM_SolverStep129MembersSparse(benchmark::State& state) {
    auto members = pet::motion::testing::random_members(42, 128, /*twins=*/false);
    for (std::size_t i = 0; i + 1 < members.size(); ++i) {
        auto& m = members[i];
        const double dx = static_cast<double>(i % 16) * 400.0 - (m.x - m.radius_x);
        const double dy = static_cast<double>(i / 16) * 400.0 + 200.0 - (m.y - m.radius_y);
        m.x += dx;
        m.y += dy;
        for (auto& c : m.circles) {
            c.x += dx;
            c.y += dy;
        }
    }
    std::size_t contacts = 0;
    for (auto _ : state) {
        const auto result = solve_multi_body_collision(members);
        contacts = result.results.size();
        benchmark::DoNotOptimize(result.combined);
    }
    state.counters["contacts"] = static_cast<double>(contacts);
}
BENCHMARK(BM_SolverStep129MembersSparse)->Unit(benchmark::kMicrosecond);

// Every pet restored onto the same spot: 128 equal bodies piled on one
// another beside the island, so that every pair of pets overlaps (8,128
// contacts, all of the same depth) and the separation runs all its
// iterations. `Arg` is the number of solver calls in a row, each fed the
// previous one's history and displacements, as the sprite world does. The
// Plain variant runs the straightforward solver the tests compare with, for
// the figure the solver saves.
template <typename Solve>
void run_pile(benchmark::State& state, Solve solve) {
    std::vector<MemberState> members;
    for (int i = 1; i <= 128; ++i) {
        members.push_back(pet::motion::testing::pet_member("pet-sprite-" + std::to_string(i),
                                                           1200.0, 600.0, 160.0, 200.0, 1.0));
    }
    members.push_back(pet::motion::testing::random_members(1, 0).back());  // the island
    const int steps = static_cast<int>(state.range(0));
    std::size_t contacts = 0;
    for (auto _ : state) {
        std::vector<MemberState> pile = members;
        OverlapHistory history;
        for (int step = 0; step < steps; ++step) {
            auto result = solve(pile, history);
            contacts = result.results.size();
            history = std::move(result.overlap_history);
            for (MemberState& m : pile) {
                const auto& motion = result.combined.at(m.runtime_id);
                m.x += motion.dx;
                m.y += motion.dy;
                for (auto& c : m.circles) {
                    c.x += motion.dx;
                    c.y += motion.dy;
                }
            }
        }
        benchmark::DoNotOptimize(history);
    }
    state.counters["contacts"] = static_cast<double>(contacts);
}

void BM_SolverPile129Members(benchmark::State& state) {
    run_pile(state, [](const std::vector<MemberState>& m, const OverlapHistory& h) {
        return solve_multi_body_collision(m, {}, h);
    });
}
BENCHMARK(BM_SolverPile129Members)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_SolverPile129MembersPlain(benchmark::State& state) {
    run_pile(state, [](const std::vector<MemberState>& m, const OverlapHistory& h) {
        return pet::motion::testing::reference_solve(m, {}, h);
    });
}
BENCHMARK(BM_SolverPile129MembersPlain)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
