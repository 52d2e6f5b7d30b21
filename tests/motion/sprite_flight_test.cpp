#include <gtest/gtest.h>

#include <cmath>

#include "pet/motion/sprite_flight.h"

namespace pet::motion {
namespace {

// Two screens side by side, the right one shorter: a hole under it.
const QRectF TALL(0, 0, 1000, 800);
const QRectF SHORT(1000, 0, 800, 500);

TEST(FlightBounds, SideWallsFromAllScreensFloorFromTheScreensUnderTheBody) {
    const QRectF own(0, 0, 1800, 800);
    const QList<QRectF> screens = {TALL, SHORT};
    struct Case {
        const char* name;
        QRectF body;
        QRectF bounds;
    };
    const Case cases[] = {
        {"over the tall screen", QRectF(100, 100, 150, 100), QRectF(0, 0, 1800, 800)},
        {"over the short screen", QRectF(1200, 100, 150, 100), QRectF(0, 0, 1800, 500)},
        {"across the seam: the deeper floor", QRectF(950, 100, 150, 100), QRectF(0, 0, 1800, 800)},
        // Fractions are cut off before the band is taken.
        {"one truncated pixel short of the seam", QRectF(849.9, 100, 150.5, 100),
         QRectF(0, 0, 1800, 800)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effective_flight_bounds(own, screens, c.body), c.bounds) << c.name;
    }
    // Without screens (or only empty ones) the controller's own bounds apply.
    EXPECT_EQ(effective_flight_bounds(own, {}, QRectF(1200, 100, 150, 100)), own);
    EXPECT_EQ(effective_flight_bounds(own, {QRectF(0, 0, 0.5, 900)}, QRectF(0, 0, 10, 10)), own);
}

TEST(FlightBounds, PositionLimitsKeepTheBodyNotTheCanvasInside) {
    // A 400 × 200 canvas whose body sits 100 px in and 50 px down, 150 × 120.
    const QRectF rect(500, 300, 400, 200);
    const QRectF body(600, 350, 150, 120);
    const FlightLimits limits = sprite_flight_limits(QRectF(0, 0, 1000, 800), rect, body);
    EXPECT_DOUBLE_EQ(limits.left, -100.0);
    EXPECT_DOUBLE_EQ(limits.top, -50.0);
    EXPECT_DOUBLE_EQ(limits.right, 1000.0 - 100.0 - 150.0);
    EXPECT_DOUBLE_EQ(limits.bottom, 800.0 - 50.0 - 120.0);
    // Bounds narrower than the body hold it at the left and top edges.
    const FlightLimits narrow = sprite_flight_limits(QRectF(0, 0, 100, 50), rect, body);
    EXPECT_DOUBLE_EQ(narrow.right, narrow.left);
    EXPECT_DOUBLE_EQ(narrow.bottom, narrow.top);
}

TEST(FlightTickSteps, AFiftyMillisecondTickIsSixStepsOfEightAndOneOfTwo) {
    const FlightLimits box{0, 0, 5000, 5000};
    const FlightTick tick = advance_flight(100, 100, 700, -900, 0.05, box);
    EXPECT_EQ(tick.sub_steps, 7);
    FlightStep manual{100, 100, 700, -900, false};
    for (int i = 0; i < 6; ++i) {
        manual = throw_step(manual.px, manual.py, manual.vx, manual.vy, 0.008, box);
    }
    manual = throw_step(manual.px, manual.py, manual.vx, manual.vy, 0.002, box);
    EXPECT_NEAR(tick.px, manual.px, 1e-9);
    EXPECT_NEAR(tick.py, manual.py, 1e-9);
    EXPECT_NEAR(tick.vy, manual.vy, 1e-9);
    EXPECT_FALSE(tick.landed);

    for (const double dt : {0.0, -0.05, std::nan("")}) {
        const FlightTick none = advance_flight(100, 100, 700, -900, dt, box);
        EXPECT_EQ(none.sub_steps, 0) << dt;
        EXPECT_EQ(none.px, 100.0);
        EXPECT_EQ(none.py, 100.0);
        EXPECT_EQ(none.vx, 700.0);
        EXPECT_EQ(none.vy, -900.0);
    }
}

TEST(FlightTickSteps, StopsEarlyOnceThePetRestsOnTheFloor) {
    const FlightLimits box{0, 0, 5000, 500};
    const FlightTick tick = advance_flight(100, 499.9, 10, 50, 0.05, box);
    EXPECT_TRUE(tick.landed);
    EXPECT_EQ(tick.sub_steps, 1);
    EXPECT_EQ(tick.py, 500.0);
}

TEST(FlightTickSteps, AStallAtAWallAtTheTopOfTheArcFallsOnToTheFloor) {
    // Slow sideways into the right wall while the upward speed runs out: the
    // tick bounces and passes a moment of near stillness, high in the air.
    const FlightLimits box{0, 0, 1000, 800};
    FlightTick tick = advance_flight(1000, 100, 50, -12, 0.05, box);
    EXPECT_TRUE(tick.bounced);
    EXPECT_FALSE(tick.landed);
    int ticks = 1;
    while (!tick.landed) {
        tick = advance_flight(tick.px, tick.py, tick.vx, tick.vy, 0.05, box);
        ASSERT_LT(++ticks, 200);
    }
    EXPECT_EQ(tick.py, 800.0);
}

}  // namespace
}  // namespace pet::motion
