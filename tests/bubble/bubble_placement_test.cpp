#include <gtest/gtest.h>

#include <cmath>

#include "pet/bubble/bubble_placement.h"

namespace pet::bubble {
namespace {

TEST(BubblePlacement, TakesTheFirstCandidateThatFitsElseTheLeastOverlap) {
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 100);
    struct Case {
        const char* what;
        QRect anchor;
        QRect available;
        QString placement;
        QPoint expected;
    };
    // Anchor 300..449 x 400..549: centre (374, 474), k = 50.
    const QRect middle(300, 400, 150, 150);
    const Case cases[] = {
        {"centred above", middle, screen, QStringLiteral("top"), {274, 288}},
        {"an unknown placement is centred", middle, screen, QStringLiteral("??"), {274, 288}},
        {"top left reaches k over the anchor",
         middle,
         screen,
         QStringLiteral("top_left"),
         {150, 288}},
        {"top right", middle, screen, QStringLiteral("top_right"), {399, 288}},
        {"top left falls back to centred at the left edge",
         QRect(60, 400, 150, 150),
         screen,
         QStringLiteral("top_left"),
         {34, 288}},
        {"at the top edge: right of the anchor",
         QRect(300, 0, 150, 150),
         screen,
         QStringLiteral("top"),
         {461, 24}},
        {"top right corner: left of the anchor",
         QRect(840, 0, 150, 150),
         screen,
         QStringLiteral("top"),
         {628, 24}},
        {"a corner-filling anchor: below",
         QRect(0, 0, 1000, 150),
         screen,
         QStringLiteral("top"),
         {399, 161}},
        {"nothing fits: the clamped candidate with least overlap",
         QRect(0, 0, 200, 200),
         QRect(0, 0, 300, 220),
         QStringLiteral("top"),
         {100, 0}},
        {"taller than the area: aligned to the bottom",
         middle,
         QRect(0, 0, 1000, 80),
         QStringLiteral("top"),
         {274, -20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect rect = bubble_rect_for_anchor(c.anchor, size, c.available, c.placement);
        EXPECT_EQ(rect.topLeft(), c.expected);
        EXPECT_EQ(rect.size(), size);
    }
}

TEST(BreathCanvas, GrowsWithThePetAndKeepsItsAspect) {
    struct Case {
        double scale;
        double factor;
        QSize size;
    };
    for (const Case& c :
         {Case{0.5, 1.0, {168, 137}}, Case{1.0, 1.0, {216, 176}}, Case{0.1, 1.0, {168, 137}},
          Case{4.0, 1.0, {216, 176}}, Case{0.72, 1.0, {189, 154}}, Case{1.0, 2.0, {432, 351}},
          Case{1.0, -1.0, {1, 1}}}) {
        SCOPED_TRACE(testing::Message() << c.scale << " x" << c.factor);
        EXPECT_EQ(breath_bubble_size_for_scale(c.scale, c.factor), c.size);
    }
    int previous = 0;
    for (double p = 0.5; p <= 1.0; p += 0.05) {
        const int width = breath_bubble_size_for_scale(p).width();
        EXPECT_GT(width, previous);
        previous = width;
    }
    EXPECT_EQ(breath_bubble_size_for_anchor(QRect(0, 0, 100, 100)), QSize(168, 137));
    EXPECT_EQ(breath_bubble_size_for_anchor(QRect(0, 0, 240, 100)), QSize(197, 160));
    EXPECT_EQ(breath_bubble_size_for_anchor(QRect(0, 0, 900, 100)), QSize(216, 176));
    EXPECT_EQ(breath_bubble_size_for_anchor(QRect()), QSize(168, 137));
}

}  // namespace
}  // namespace pet::bubble
