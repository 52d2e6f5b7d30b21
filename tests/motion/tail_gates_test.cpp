// The tail gates: when a state whose time is up may end, from the clip's
// evidence and the grace.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "pet/motion/behavior_tails.h"

namespace pet::motion {
namespace {

TEST(ActsTailGrace, FloorEstimateAndCap) {
    struct Case {
        double duration;
        int frames;
        int deficit;
        double grace;
    };
    const Case cases[] = {
        {10.0, 240, 3, 0.35},  // the floor
        {10.0, 240, 10, 0.5},  // 0.52 capped
        {10.0, 240, 8, 0.41666666666666663},
        {2.4, 24, 0, 0.4},  // four frame periods
        {0.0, 240, 10, 0.35},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(acts_tail_grace(c.duration, c.frames, c.deficit), c.grace)
            << c.duration << " s, " << c.frames << " frames, " << c.deficit << " missing";
    }
}

// One gate check: the frame delivered by then, whether the end signal has
// been recorded, and the tick step.
struct Check {
    int index;
    bool finished;
    double dt;
};

TEST(TailGates, EndAtTheFirstCheckThatHasItsEvidence) {
    struct Case {
        const char* name;
        bool acts;
        ClipEvidence clip;  // index is replaced by each check's
        std::vector<Check> checks;
        int passes_at;  // 1-based check that passes; all earlier ones wait
    };
    std::vector<Check> idle_without_signal(6, Check{99, false, 0.125});
    std::vector<Check> idle_signal_late(6, Check{99, false, 0.05});
    idle_signal_late[4].finished = idle_signal_late[5].finished = true;  // 150 ms after the end
    const Case cases[] = {
        {"action short of its last frame: seen, then painted",
         true,
         {240, 0, true},
         {{236, false, 0.1}, {239, false, 0.1}, {239, false, 0.1}},
         3},
        {"action whose end came before its time was up",
         true,
         {240, 0, true},
         {{200, true, 0.1}, {200, true, 0.1}},
         2},
        {"action that never delivered a frame", true, {240, 0, true}, {{0, false, 0.1}}, 1},
        {"action without frame evidence", true, {0, -1, false}, {{-1, false, 0.1}}, 1},
        {"action whose frames stall: the grace",
         true,
         {240, 0, true},
         {{236, false, 0.1},
          {236, false, 0.1},
          {236, false, 0.1},
          {236, false, 0.1},
          {236, false, 0.1}},
         5},
        {"idle with its end signal 150 ms late", false, {100, 0, true}, idle_signal_late, 5},
        {"idle that never signals, last frame shown",
         false,
         {100, 0, true},
         idle_without_signal,
         5},
        {"idle of a clip without an end signal: last frame painted",
         false,
         {100, 0, false},
         {{99, false, 0.05}, {99, false, 0.05}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TailWindow window;
        for (std::size_t i = 0; i < c.checks.size(); ++i) {
            ClipEvidence clip = c.clip;
            clip.index = c.checks[i].index;
            window.clip_finished = c.checks[i].finished;
            const bool passed = c.acts ? pass_acts_tail(window, clip, c.checks[i].dt, 10.0)
                                       : pass_plain_tail(window, clip, c.checks[i].dt);
            ASSERT_EQ(passed, int(i) + 1 == c.passes_at) << "check " << i + 1;
            if (passed) {
                break;
            }
        }
    }
}

}  // namespace
}  // namespace pet::motion
