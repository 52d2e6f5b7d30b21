// One multi-body solver step over the most members one process can have:
// 128 pets and the island (129 members), scattered over a desktop so that
// many overlap. Run: build-*/tests/motion/bench/bench_motion_solver
#include <benchmark/benchmark.h>

#include "pet/motion/collision_solver.h"
#include "tests/motion/random_members.h"

namespace {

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

}  // namespace

BENCHMARK_MAIN();
