// The aim's geometry: where the band and the arc leave the body, the pull
// cut to its longest length, the band's width.
#include <gtest/gtest.h>

#include <utility>

#include "pet/motion/slingshot.h"

namespace pet::motion {
namespace {

TEST(SlingshotGeometry, RayLeavesTheBodyOnTheSideItPoints) {
    const QRect body(0, 0, 100, 50);  // integer centre (49, 24)
    struct Case {
        QPointF launch;
        QPointF exit;
    };
    const Case cases[] = {
        {{1, 0}, {99, 24}},   {{-3, 0}, {-1, 24}}, {{0, -1}, {49, -1}},   {{1, 1}, {74, 49}},
        {{4, 1}, {99, 36.5}}, {{0, 0}, {49, 24}},  {{1e-7, 0}, {49, 24}},
    };
    for (const Case& c : cases) {
        const QPointF exit = trajectory_anchor(body, c.launch);
        EXPECT_NEAR(exit.x(), c.exit.x(), 1e-9) << c.launch.x() << "," << c.launch.y();
        EXPECT_NEAR(exit.y(), c.exit.y(), 1e-9) << c.launch.x() << "," << c.launch.y();
    }
    // An empty body has no edge: everything starts at its centre.
    EXPECT_EQ(trajectory_anchor(QRect(40, 30, 0, 0), QPointF(5, 2)), QPointF(39, 29));
    const AimGeometry flat =
        aim_geometry(QRect(40, 30, 0, 0), {300, 200}, {-20, 10}, QPointF(-900, 450));
    EXPECT_EQ(flat.band_start, QPointF(39, 29));
    ASSERT_EQ(flat.trajectory.size(), 12u);
    EXPECT_EQ(flat.trajectory.front(), QPointF(39, 29));
}

TEST(SlingshotGeometry, BandFromTheCentreLeavesOnThePullBackSide) {
    const QRect body(100, 100, 40, 60);  // float centre (120, 130)
    // Pulled straight down, the cursor dragged back onto the centre: the
    // band leaves through the bottom, away from the launch.
    const AimGeometry pulled = aim_geometry(body, {120, 130}, {0, -40}, std::nullopt);
    EXPECT_EQ(pulled.band_start, QPointF(119, 159));
    EXPECT_EQ(pulled.band_end, QPointF(120, 130));
    EXPECT_TRUE(pulled.trajectory.empty());
    // No pull either: the integer centre.
    EXPECT_EQ(aim_geometry(body, {120, 130}, {0, 0}, std::nullopt).band_start, QPointF(119, 129));
}

TEST(SlingshotGeometry, PullIsCutToTheLongestLengthKeepingItsDirection) {
    EXPECT_EQ(clamp_pull({100, 100}, {130, 140}, 80), QPointF(-30, -40));
    const QPointF cut = clamp_pull({100, 100}, {160, 180}, 80);  // 100 long
    EXPECT_NEAR(cut.x(), -48, 1e-9);
    EXPECT_NEAR(cut.y(), -64, 1e-9);
}

TEST(SlingshotGeometry, BandWidthRoundsTheScaleHalfToEven) {
    const std::pair<double, int> cases[] = {{0.4, 1}, {0.5, 1}, {1.5, 2}, {2.5, 2}, {3.5, 4}};
    for (const auto& [scale, width] : cases) {
        EXPECT_EQ(band_width(scale), width) << scale;
    }
}

}  // namespace
}  // namespace pet::motion
