// What the configuration cleaner pays for the island's component ids on
// every clean: allowed_metric_ids() answered from the warm scan cache with
// 50 installed components (target 1 ms), and a cold scan beside it.
//
//   build/tests/island/bench/components_bench [--rounds N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/island/island_components.h"
#include "tests/support/bench_figures.h"

namespace {
namespace fs = std::filesystem;

void report(const char* name, const pet::test::BenchFigures& figures, double target_ms) {
    std::printf("%-34s median %.3f ms  p95 %.3f ms  worst %.3f ms", name, figures.median_ms,
                figures.p95_ms, figures.worst_ms);
    if (target_ms > 0) {
        std::printf("  (target %.1f ms)", target_ms);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = pet::test::rounds_argument(argc, argv, 500);
    char pattern[] = "/tmp/pet-components-bench-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    for (int i = 0; i < 50; ++i) {
        const fs::path folder = root / ("component_" + std::to_string(i));
        fs::create_directories(folder);
        const pet::json::Json manifest = {{"id", "metric_" + std::to_string(i)},
                                          {"label", "指标"},
                                          {"max_text", "99.9"},
                                          {"unit", "%"},
                                          {"thresholds", {70, 85}},
                                          {"provider", "provider.sh"}};
        std::ofstream(folder / pet::island::MANIFEST_FILE_NAME) << pet::json::dump(manifest);
        std::ofstream(folder / "provider.sh") << "#!/bin/sh\n";
    }
    ::setenv(pet::island::EXTENSION_DIRS_ENV, root.string().c_str(), 1);
    std::size_t seen = 0;
    report("allowed_metric_ids, cold scan",
           pet::test::measure_rounds(rounds / 10 + 1,
                                     [&](int) {
                                         pet::island::reset_cache();
                                         seen = pet::island::allowed_metric_ids().size();
                                     }),
           0);
    report("allowed_metric_ids, warm (50)",
           pet::test::measure_rounds(rounds,
                                     [&](int) { seen = pet::island::allowed_metric_ids().size(); }),
           1.0);
    std::printf("ids admitted: %zu\n", seen);
    fs::remove_all(root);
    return seen == 55 ? 0 : 1;
}
