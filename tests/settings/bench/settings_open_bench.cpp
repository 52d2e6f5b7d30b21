// Time from `kyv-pet --settings` to its window's first paint on a virtual
// desktop with a compositing manager, with the built-in character and a
// fresh data folder; the window is taken as painted once a window-sized
// area stands on the wallpaper. The screen is read back continuously, so a
// time is late by at most one read (its mean is printed too).
//
//   build/tests/settings/bench/settings_open_bench [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <QImage>
#include <QRect>

#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace {
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;
using Clock = std::chrono::steady_clock;

constexpr double SHOW_BOUND_S = 120.0;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    VirtualDesktop desktop;
    if (!desktop.ok()) {
        std::fprintf(stderr, "no virtual desktop\n");
        return 1;
    }
    std::vector<double> opens;
    std::vector<double> reads;
    for (int round = 0; round < rounds; ++round) {
        pet::testing::TempDataDir data;
        const Clock::time_point launched = Clock::now();
        PetProgram program(desktop, data, {"--settings"});
        std::optional<double> painted;
        while (!painted && seconds_since(launched) < SHOW_BOUND_S && program.running()) {
            const Clock::time_point read = Clock::now();
            const QImage shot = desktop.grab();
            reads.push_back(seconds_since(read));
            const auto box = pet::testing::foreground_box(shot, VirtualDesktop::wallpaper_colour());
            if (box && box->width() >= 700 && box->height() >= 480) {
                painted = seconds_since(launched);
            }
        }
        program.terminate(30.0);
        if (!painted) {
            std::fprintf(stderr, "round %d: no window within %.0f s\n", round + 1, SHOW_BOUND_S);
            return 1;
        }
        opens.push_back(*painted);
        std::printf("round %d: %.3f s\n", round + 1, *painted);
    }
    std::sort(opens.begin(), opens.end());
    double read_mean = 0.0;
    for (const double r : reads) {
        read_mean += r;
    }
    read_mean /= static_cast<double>(std::max<std::size_t>(1, reads.size()));
    std::printf(
        "open to first paint: min %.3f s, median %.3f s, max %.3f s (target 1 s); screen read %.3f "
        "s\n",
        opens.front(), opens[opens.size() / 2], opens.back(), read_mean);
    return 0;
}
