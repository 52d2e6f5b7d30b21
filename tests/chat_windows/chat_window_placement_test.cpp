#include "pet/chat_windows/chat_window_placement.h"

#include <vector>

#include <gtest/gtest.h>

namespace pet::chat_windows {
namespace {

const QRect WORK_AREA(0, 0, 1920, 1040);
const QSize WINDOW(960, 700);

TEST(ChatWindowPlacement, CandidatesLeaveTheGapOnEachSide) {
    const QRect pet(400, 300, 160, 200);
    const auto points = candidate_points_near_pet(pet, WINDOW);
    EXPECT_EQ(points[0], QPoint(574, 49));   // right
    EXPECT_EQ(points[1], QPoint(-574, 49));  // left
    EXPECT_EQ(points[2], QPoint(-1, 514));   // below
    EXPECT_EQ(points[3], QPoint(-1, -414));  // above
    // Exactly 14 px of free space between each window and the pet.
    EXPECT_EQ(QRect(points[0], WINDOW).left() - pet.right() - 1, 14);
    EXPECT_EQ(pet.left() - QRect(points[1], WINDOW).right() - 1, 14);
    EXPECT_EQ(QRect(points[2], WINDOW).top() - pet.bottom() - 1, 14);
    EXPECT_EQ(pet.top() - QRect(points[3], WINDOW).bottom() - 1, 14);
}

TEST(ChatWindowPlacement, ClampKeepsTheWindowInsideOrAtTheTopLeft) {
    const QRect area(100, 50, 800, 600);
    EXPECT_EQ(clamp_point(QPoint(300, 200), QSize(200, 100), area), QPoint(300, 200));
    EXPECT_EQ(clamp_point(QPoint(-40, 900), QSize(200, 100), area), QPoint(100, 550));
    EXPECT_EQ(clamp_point(QPoint(850, 10), QSize(200, 100), area), QPoint(700, 50));
    // Larger than the area: aligned to its left and top edges.
    EXPECT_EQ(clamp_point(QPoint(500, 500), QSize(1000, 700), area), QPoint(100, 50));
}

TEST(ChatWindowPlacement, ChoosesTheCandidateThatCoversThePetLeast) {
    struct Case {
        QRect pet;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        // The right candidate fits and is taken unchanged.
        {QRect(400, 300, 160, 200), QPoint(574, 49)},
        // Nothing fits: the clamped left window does not touch the pet.
        {QRect(1700, 600, 160, 200), QPoint(726, 340)},
        // Nothing fits: right and left overlap alike and move alike; order wins.
        {QRect(880, 400, 160, 200), QPoint(960, 149)},
        // The right candidate touches the area's right edge: still inside.
        {QRect(786, 400, 160, 200), QPoint(960, 149)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pet.x() << "," << c.pet.y());
        EXPECT_EQ(best_position_near_pet(c.pet, WINDOW, WORK_AREA), c.expected);
    }
}

TEST(ChatWindowPlacement, ModernWindowNarrowsOnSmallWorkAreas) {
    EXPECT_EQ(modern_chat_width_for_work_area(960, 900), 760);
    EXPECT_EQ(modern_chat_width_for_work_area(960, 640), 560);
    EXPECT_EQ(modern_chat_width_for_work_area(960, 1280), 960);
    EXPECT_EQ(modern_chat_width_for_work_area(700, 900), 700);
}

}  // namespace
}  // namespace pet::chat_windows
