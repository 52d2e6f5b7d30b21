// Polls a condition until it holds or a bound passes, without running an
// event loop: for tests that watch another process (the real program, an
// X server) rather than objects of their own.
#pragma once

#include <chrono>
#include <thread>

namespace pet::testing {

// Whether `done` held within `seconds` (a bound for slow machines, never an
// expectation of speed).
template <typename Done>
bool poll_until(Done&& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace pet::testing
