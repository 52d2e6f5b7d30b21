// Where a resting body touches an edge and where the sprite stands to peek.
#include <gtest/gtest.h>

#include <optional>

#include "pet/motion/edge_peek_pose.h"

namespace pet::motion {
namespace {

const QRect AREA(0, 0, 1920, 1080);

TEST(EdgePeekPose, SideAndTargetFollowTheInclusiveEdges) {
    struct Case {
        QRect body;
        std::optional<EdgeSide> side;
    } cases[] = {
        {QRect(1, 500, 100, 120), EdgeSide::Left},      // within the tolerance
        {QRect(2, 500, 100, 120), std::nullopt},        //
        {QRect(1818, 500, 100, 120), std::nullopt},     // right() 1917
        {QRect(1819, 500, 100, 120), EdgeSide::Right},  // right() 1918
        {QRect(-5, 500, 2000, 120), EdgeSide::Left},    // both edges: left wins
        {QRect(0, 500, 0, 120), std::nullopt},          // no body touches nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edge_side_at_rest(c.body, AREA), c.side) << c.body.x() << " " << c.body.width();
    }
    const QRect projected(100, 20, 200, 150);  // right() 299
    EXPECT_DOUBLE_EQ(probe_target_x(EdgeSide::Left, 0.55, projected, AREA), -0.45 * 200 - 100);
    EXPECT_DOUBLE_EQ(probe_target_x(EdgeSide::Right, 0.55, projected, AREA),
                     1919 + 0.45 * 200 - 299);
    EXPECT_DOUBLE_EQ(probe_target_x(EdgeSide::Left, 1.7, projected, AREA), -100);
    EXPECT_DOUBLE_EQ(probe_target_x(EdgeSide::Left, -1.0, projected, AREA), -200 - 100);
}

}  // namespace
}  // namespace pet::motion
