// What the launch benchmarks share: the clock, ending a measured program
// so that the next start begins on a bare desktop, and printing a time.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/virtual_desktop.h"

namespace pet::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ends `program` with SIGTERM and waits until its windows left the screen.
inline void end_on_bare_desktop(testing::PetProgram& program, testing::VirtualDesktop& desktop,
                                const char* what) {
    if (!program.terminate(60.0)) {
        std::fprintf(stderr, "%s did not end within 60 s after SIGTERM\n", what);
    }
    const Clock::time_point ended = Clock::now();
    while (testing::foreground_box(desktop.grab(), testing::VirtualDesktop::wallpaper_colour()) &&
           seconds_since(ended) < 30.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

inline std::string seconds_text(const std::optional<double>& value) {
    char text[32];
    if (!value) {
        return "none";
    }
    std::snprintf(text, sizeof text, "%.2f", *value);
    return text;
}

}  // namespace pet::bench
