#include <gtest/gtest.h>

#include "pet/motion/motion_timing.h"

namespace pet::motion {
namespace {

TEST(EasedProgress, OutCubicClampedToTheDuration) {
    EXPECT_EQ(eased_progress(100, 0), 1.0);
    EXPECT_EQ(eased_progress(0, -5), 1.0);
    EXPECT_EQ(eased_progress(900, 600), 1.0);
    EXPECT_EQ(eased_progress(-50, 600), 0.0);
    EXPECT_DOUBLE_EQ(eased_progress(300, 600), 0.875);
    EXPECT_DOUBLE_EQ(eased_progress(150, 600), 1 - 0.75 * 0.75 * 0.75);
    EXPECT_DOUBLE_EQ(eased_progress(300, 600, QEasingCurve::Linear), 0.5);
}

}  // namespace
}  // namespace pet::motion
