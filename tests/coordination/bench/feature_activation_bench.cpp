// is_active runs on every menu build, settings page build and service
// decision, resolving the frozen set each time (no cache); it has to stay in
// the microsecond range.
#include <benchmark/benchmark.h>

#include "pet/coordination/feature_activation.h"
#include "pet/coordination/feature_catalogue.h"

namespace {

namespace ft = pet::features;

void BM_IsActiveAllEnabled(benchmark::State& state) {
    ft::reset_snapshot_for_tests();
    ft::freeze(ft::migration_baseline());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ft::is_active("system_tools"));  // last in the catalogue
    }
}
BENCHMARK(BM_IsActiveAllEnabled);

void BM_IsActiveBlockedModule(benchmark::State& state) {
    ft::reset_snapshot_for_tests();
    ft::freeze({"vision", "weather"});
    for (auto _ : state) {
        benchmark::DoNotOptimize(ft::is_active("vision"));
    }
}
BENCHMARK(BM_IsActiveBlockedModule);

void BM_IsActiveCoreId(benchmark::State& state) {
    ft::reset_snapshot_for_tests();
    ft::freeze({"chat"});
    for (auto _ : state) {
        benchmark::DoNotOptimize(ft::is_active("some-core-action"));
    }
}
BENCHMARK(BM_IsActiveCoreId);

void BM_ResolveDependenciesAll(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ft::resolve_dependencies(ft::migration_baseline()));
    }
}
BENCHMARK(BM_ResolveDependenciesAll);

}  // namespace

BENCHMARK_MAIN();
