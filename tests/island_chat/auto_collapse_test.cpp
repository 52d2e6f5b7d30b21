// When the island's chat bubble closes by itself, on a fake clock: each
// case is a run of showings at given seconds and the moment the bubble
// closes (to the millisecond), or that it stays.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "pet/island_chat/auto_collapse.h"
#include "tests/support/fake_clock.h"

namespace pet::island_chat {
namespace {

enum class Kind { preview, interactive, feedback, clicked_into };

struct Step {
    double at;
    Kind kind;
    int duration_ms = 0;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    // Seconds after the start; nothing: it never closes by itself.
    std::optional<double> closes_at;
};

TEST(AutoCollapse, ClosesAfterItsLatestShowingUnlessTheUserTookIt) {
    const std::vector<Case> cases = {
        {"an untouched preview", {{0, Kind::preview}}, 15.0},
        {"a preview shown again restarts", {{0, Kind::preview}, {10, Kind::preview}}, 25.0},
        {"a feedback of 4500 ms", {{0, Kind::feedback, 4500}}, 4.5},
        {"a second feedback 2 s later runs its own 4500 ms",
         {{0, Kind::feedback, 4500}, {2, Kind::feedback, 4500}},
         6.5},
        {"a feedback without a duration keeps 15 s", {{0, Kind::feedback, 0}}, 15.0},
        {"a reply after a 3200 ms feedback takes 15 s again",
         {{0, Kind::feedback, 3200}, {1, Kind::preview}},
         16.0},
        {"a preview clicked into stays", {{0, Kind::preview}, {3, Kind::clicked_into}}, {}},
        {"an opening for typing stops the count", {{0, Kind::preview}, {5, Kind::interactive}}, {}},
        {"a feedback while typing runs again but the active bubble stays",
         {{0, Kind::interactive}, {1, Kind::clicked_into}, {2, Kind::feedback, 4500}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pet::testing::FakeClock clock(0.0);
        AutoCollapse collapse(clock.fn());
        bool active = false;
        for (const Step& step : c.steps) {
            clock.set(step.at);
            switch (step.kind) {
                case Kind::preview:
                    collapse.shown(false);
                    break;
                case Kind::interactive:
                    collapse.shown(true);
                    active = true;
                    break;
                case Kind::feedback:
                    collapse.feedback_shown(step.duration_ms);
                    break;
                case Kind::clicked_into:
                    active = true;
                    break;
            }
        }
        if (!c.closes_at) {
            // Whenever its timer fires, the bubble stays.
            if (const auto left = collapse.remaining_ms()) {
                clock.advance(*left / 1000.0);
            }
            EXPECT_FALSE(collapse.fire(active));
            clock.advance(60.0);
            EXPECT_FALSE(collapse.fire(active));
            continue;
        }
        clock.set(*c.closes_at - 0.001);
        EXPECT_EQ(collapse.remaining_ms(), 1);
        EXPECT_FALSE(collapse.fire(active)) << "closed early";
        clock.set(*c.closes_at);
        EXPECT_EQ(collapse.remaining_ms(), 0);
        EXPECT_TRUE(collapse.fire(active));
        EXPECT_FALSE(collapse.running());
    }
}

}  // namespace
}  // namespace pet::island_chat
