#include <gtest/gtest.h>

#include "pet/motion/desktop_area.h"

namespace pet::motion {
namespace {

// A main screen of 2560 × 1392 and a shorter second screen on its right,
// leaving a hole under the second one.
const QRect MAIN_SCREEN(0, 0, 2560, 1392);
const QRect SECOND_SCREEN(2560, 0, 1920, 1032);

DesktopArea two_screens() {
    return *desktop_area_from({MAIN_SCREEN, SECOND_SCREEN});
}

TEST(DesktopSnapshot, NeedsTwoValidScreens) {
    EXPECT_FALSE(desktop_area_from({MAIN_SCREEN}).has_value());
    EXPECT_FALSE(desktop_area_from({MAIN_SCREEN, QRect(2560, 0, 0, 1032)}).has_value());
    const DesktopArea area = two_screens();
    EXPECT_EQ(area.bounds, QRect(0, 0, 4480, 1392));
    EXPECT_EQ(area.screens, (QList<QRect>{MAIN_SCREEN, SECOND_SCREEN}));
}

struct BandCase {
    const char* name;
    QRect body;
    QRect band;
};

TEST(BandBounds, ScreensUnderTheBodyDecideFloorAndCeiling) {
    const BandCase cases[] = {
        {"on the second screen", QRect(3000, 500, 200, 150), QRect(0, 0, 4480, 1032)},
        {"across the seam", QRect(2500, 500, 200, 150), QRect(0, 0, 4480, 1392)},
        {"in the hole", QRect(3000, 1200, 200, 150), QRect(0, 0, 2560, 1032)},
        {"outside every band", QRect(5000, 2000, 200, 150), QRect(0, 0, 4480, 1392)},
        {"below everything, under the second screen", QRect(3000, 2000, 200, 150),
         QRect(2560, 0, 1920, 1032)},
    };
    const DesktopArea area = two_screens();
    for (const BandCase& c : cases) {
        EXPECT_EQ(band_bounds(area, c.body), c.band) << c.name;
    }
}

struct SnapCase {
    const char* name;
    QRect body;
    std::optional<QPoint> top_left;
};

TEST(SnapToNearestScreen, MovesBodiesOutOfHoles) {
    const SnapCase cases[] = {
        {"hanging below the second screen", QRect(3000, 950, 200, 150), QPoint(2999, 882)},
        {"straddling the seam", QRect(2500, 882, 200, 150), std::nullopt},
        {"one pixel into the hole", QRect(2500, 883, 200, 150), QPoint(2560, 882)},
        {"wholly on the main screen", QRect(10, 10, 200, 150), std::nullopt},
        {"larger than every screen", QRect(-100, -100, 5000, 2000), QPoint(0, 0)},
        {"left of the desktop", QRect(-300, 100, 200, 150), QPoint(0, 99)},
    };
    const QList<QRect> screens = {MAIN_SCREEN, SECOND_SCREEN};
    for (const SnapCase& c : cases) {
        EXPECT_EQ(snap_to_nearest_screen(c.body, screens), c.top_left) << c.name;
    }
    EXPECT_EQ(snap_to_nearest_screen(QRect(0, 0, 10, 10), {QRect(0, 0, 0, 5)}), std::nullopt);
    // Equal distance: the first listed screen wins.
    const QList<QRect> apart = {QRect(0, 0, 100, 100), QRect(201, 0, 100, 100)};
    EXPECT_EQ(snap_to_nearest_screen(QRect(140, 10, 21, 10), apart), QPoint(79, 9));
}

TEST(ClampSpan, RangeSmallerThanTheSpanSticksToTheStart) {
    EXPECT_EQ(clamp_span(50, 0, 99, 120), 0);
    EXPECT_EQ(clamp_span(90, 0, 99, 20), 80);
    EXPECT_EQ(clamp_span(-5, 0, 99, 20), 0);
    EXPECT_EQ(clamp_span(30, 0, 99, 20), 30);
}

}  // namespace
}  // namespace pet::motion
