#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "pet/sprite/window_effects.h"

namespace pet::sprite {
namespace {

struct BoundsCase {
    double angle;
    QRect bounds;
};

TEST(RotatedRegionBounds, RoundsOutwardAboutTheIntegerCentre) {
    const QRect frame(0, 0, 100, 60);  // integer centre (49, 29)
    const BoundsCase cases[] = {
        {90, QRect(18, -20, 60, 100)},
        {45, QRect(-8, -27, 114, 114)},
        {0, frame},
        {5e-7, frame},
    };
    for (const BoundsCase& c : cases) {
        EXPECT_EQ(rotated_region_bounds(frame, frame, c.angle), c.bounds) << c.angle;
    }
    // A region rotated about another rectangle's centre.
    EXPECT_EQ(rotated_region_bounds(QRect(10, 10, 20, 10), frame, 180), QRect(68, 38, 20, 10));
}

TEST(Rotation, HitTestUndoesThePainterRotation) {
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    const QRect frame(20, 30, 101, 61);
    for (double angle : {45.0, -30.0, 90.0, 173.5}) {
        begin_rotation(painter, frame, angle);
        const QTransform drawn = painter.worldTransform();
        end_rotation(painter, angle);
        EXPECT_TRUE(painter.worldTransform().isIdentity()) << angle;
        for (const QPointF source : {QPointF(20, 30), QPointF(70, 60), QPointF(120.5, 90.25)}) {
            const QPointF on_screen = drawn.map(source);
            const QPointF back = unrotate_point(on_screen, frame, angle);
            EXPECT_NEAR(back.x(), source.x(), 1e-9) << angle;
            EXPECT_NEAR(back.y(), source.y(), 1e-9) << angle;
        }
        // The pivot is QRect::center(): it stays in place.
        EXPECT_NEAR(drawn.map(QPointF(70, 60)).x(), 70, 1e-9);
        EXPECT_NEAR(drawn.map(QPointF(70, 60)).y(), 60, 1e-9);
    }
    // A positive angle turns clockwise on screen (y down): right becomes down.
    begin_rotation(painter, frame, 90);
    const QPointF right_of_centre = painter.worldTransform().map(QPointF(80, 60));
    end_rotation(painter, 90);
    EXPECT_NEAR(right_of_centre.x(), 70, 1e-9);
    EXPECT_NEAR(right_of_centre.y(), 70, 1e-9);
    // Below the threshold nothing is touched.
    painter.translate(5, 0);
    begin_rotation(painter, frame, 1e-7);
    EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(5, 0));
    end_rotation(painter, 1e-7);
    EXPECT_EQ(unrotate_point(QPointF(3, 4), frame, 1e-7), QPointF(3, 4));
}

}  // namespace
}  // namespace pet::sprite
