// The timing every hand-run benchmark reports: a step run a number of rounds,
// summed up as median, upper percentiles and worst, plus the one command-line
// option they all share. Header-only, so a benchmark needs no test library.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace pet::test {

struct BenchFigures {
    double median_ms = 0;
    double p90_ms = 0;
    double p95_ms = 0;
    double worst_ms = 0;
};

// Runs `step(round)` `rounds` times (at least once) and sums up the times.
inline BenchFigures measure_rounds(int rounds, const std::function<void(int)>& step) {
    std::vector<double> samples;
    for (int round = 0; round < std::max(1, rounds); ++round) {
        const auto start = std::chrono::steady_clock::now();
        step(round);
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](std::size_t percent) {
        return samples[std::min(samples.size() - 1, samples.size() * percent / 100)];
    };
    return {samples[samples.size() / 2], at(90), at(95), samples.back()};
}

// The value of `--rounds N`, else `fallback`; never below `least`.
inline int rounds_argument(int argc, char** argv, int fallback, int least = 1) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            return std::max(least, std::atoi(argv[i + 1]));
    }
    return std::max(least, fallback);
}

}  // namespace pet::test
