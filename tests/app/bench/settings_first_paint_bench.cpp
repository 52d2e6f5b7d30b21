// Time from `kyv-pet --settings` to the settings window's first paint on a
// virtual desktop with a compositing manager: the first screen read that
// shows a window of the settings window's size. Cold is a fresh data and
// cache folder, warm the second start on the same folders.
//
// The screen is read back continuously, so a time is late by at most one
// read; the figure printed beside the results is the mean duration of a read.
//
//   build/tests/app/bench/settings_first_paint_bench [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QRect>

#include "tests/app/bench/launch_timing.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace {
using pet::bench::Clock;
using pet::bench::seconds_since;
using pet::bench::seconds_text;
using pet::testing::foreground_box;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double SHOW_BOUND_S = 120.0;
// The settings window opens at least this large.
constexpr int WINDOW_MIN_WIDTH = 700;
constexpr int WINDOW_MIN_HEIGHT = 480;

std::optional<double> measure_start(VirtualDesktop& desktop, const pet::testing::TempDataDir& data,
                                    std::vector<double>& read_times) {
    std::optional<double> painted;
    const Clock::time_point launched = Clock::now();
    PetProgram program(desktop, data, {"--settings"});
    while (seconds_since(launched) < SHOW_BOUND_S && program.running()) {
        const Clock::time_point read_start = Clock::now();
        const QImage shot = desktop.grab();
        read_times.push_back(seconds_since(read_start));
        const std::optional<QRect> box = foreground_box(shot, VirtualDesktop::wallpaper_colour());
        if (box && box->width() >= WINDOW_MIN_WIDTH && box->height() >= WINDOW_MIN_HEIGHT) {
            painted = seconds_since(launched);
            break;
        }
    }
    pet::bench::end_on_bare_desktop(program, desktop, "the settings window");
    return painted;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
            return 2;
        }
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
        return 2;
    }
    VirtualDesktop desktop;
    if (!desktop.ok()) {
        std::fprintf(stderr, "the virtual desktop did not come up\n");
        return 1;
    }
    std::printf("--settings to the window's first paint, %s; %d round(s)\n",
                PetProgram::program_file().c_str(), rounds);
    std::printf("%-6s %-5s %14s\n", "round", "start", "first paint s");
    std::vector<double> read_times;
    for (int round = 1; round <= rounds; ++round) {
        pet::testing::TempDataDir data;
        for (const char* start : {"cold", "warm"}) {
            const std::optional<double> painted = measure_start(desktop, data, read_times);
            std::printf("%-6d %-5s %14s\n", round, start, seconds_text(painted).c_str());
            std::fflush(stdout);
        }
    }
    double total = 0.0;
    for (const double t : read_times) {
        total += t;
    }
    std::printf("one screen read: %.0f ms on average\n",
                read_times.empty() ? 0.0 : 1000.0 * total / double(read_times.size()));
    return 0;
}
