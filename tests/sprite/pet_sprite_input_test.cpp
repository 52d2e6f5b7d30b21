#include <gtest/gtest.h>

#include <cmath>

#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/sprite_grab.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/fake_clock.h"

namespace pet::sprite {
namespace {

using testing::FakeClipLibrary;

struct DragFixture {
    FakeClipLibrary library;
    pet::testing::FakeClock clock{50.0};
    PetSprite sprite{&library, QPointF(100, 100), motion::Facing::Left, 1.0};

    DragFixture() {
        sprite.set_clock(clock.fn());
        sprite.set_bounds(QRectF(-2000, -2000, 8000, 4000));
    }

    // Presses at `from` and drags by `step` every 10 ms for `samples` moves,
    // ticking the sprite between moves as the window would.
    SpriteGrab drag(QPointF from, QPointF step, int samples) {
        SpriteGrab grab(sprite, from, from, /*click_only=*/false);
        QPointF at = from;
        for (int i = 0; i < samples; ++i) {
            clock.advance(0.010);
            at += step;
            grab.move(at, at);
            sprite.advance(0.010);
        }
        last = at;
        return grab;
    }
    QPointF last;
};

TEST(PetSpriteInput, FastReleaseOnTheLastSampleThrows) {
    DragFixture f;
    f.sprite.set_drag_physics(true);
    SpriteGrab grab = f.drag(QPointF(400, 300), QPointF(10, 0), 15);  // 1000 px/s
    EXPECT_EQ(f.sprite.interaction_state(), motion::INTERACTION_DRAG);
    EXPECT_EQ(grab.release(f.last, f.last), GrabEnd::DragRelease);

    EXPECT_EQ(f.sprite.interaction_state(), motion::INTERACTION_THROWN);
    EXPECT_FALSE(f.sprite.dragging());
    EXPECT_NEAR(f.sprite.velocity().x(), 1000.0, 100.0);
    EXPECT_NEAR(f.sprite.velocity().y(), 0.0, 1.0);
}

TEST(PetSpriteInput, SlowOrPlainReleasesPutThePetDown) {
    struct Case {
        const char* what;
        bool drag_physics;
        bool drop_gravity;
        double pause_before_release;
        double cap;
        motion::InteractionState state;
        double speed;  // expected |velocity|; < 0: at most the cap
    };
    const Case cases[] = {
        {"a pause makes the trail stale", true, false, 0.2, motion::MAX_THROW_SPEED,
         motion::INTERACTION_NORMAL, 0.0},
        {"without drag physics every release is a drop", false, false, 0.0, motion::MAX_THROW_SPEED,
         motion::INTERACTION_NORMAL, 0.0},
        {"drop gravity above the floor falls from standstill", false, true, 0.0,
         motion::MAX_THROW_SPEED, motion::INTERACTION_THROWN, 0.0},
        {"the release speed is capped", true, false, 0.0, 600.0, motion::INTERACTION_THROWN, -1.0},
    };
    for (const Case& c : cases) {
        DragFixture f;
        f.sprite.set_drag_physics(c.drag_physics);
        f.sprite.set_drop_gravity(c.drop_gravity);
        f.sprite.set_throw_speed_cap(c.cap);
        SpriteGrab grab = f.drag(QPointF(400, 300), QPointF(10, 5), 10);
        f.clock.advance(c.pause_before_release);
        grab.release(f.last, f.last);
        EXPECT_EQ(f.sprite.interaction_state(), c.state) << c.what;
        const double speed = std::hypot(f.sprite.velocity().x(), f.sprite.velocity().y());
        if (c.speed >= 0.0) {
            EXPECT_EQ(speed, c.speed) << c.what;
        } else {
            EXPECT_GE(speed, motion::DEAD_ZONE_SPEED) << c.what;
            EXPECT_LE(speed, c.cap + 1e-9) << c.what;
        }
        if (!c.drag_physics) {
            EXPECT_EQ(f.sprite.pos(), QPointF(100, 100) + (f.last - QPointF(400, 300))) << c.what;
        }
    }
}

TEST(PetSpriteInput, ManhattanThresholdSeparatesClicksFromDrags) {
    struct Case {
        double scale;
        QPointF moved;
        GrabEnd end;
    };
    const Case cases[] = {
        {1.0, {3, 1}, GrabEnd::Click},        {1.0, {3, 2}, GrabEnd::DragRelease},
        {1.0, {0, -5}, GrabEnd::DragRelease}, {0.5, {1, 1}, GrabEnd::Click},
        {0.5, {2, 1}, GrabEnd::DragRelease},
    };
    for (const Case& c : cases) {
        FakeClipLibrary library;
        PetSprite sprite(&library, QPointF(100, 100), motion::Facing::Left, c.scale);
        const QPointF press(300, 200);
        SpriteGrab grab(sprite, press, press, /*click_only=*/false);
        int commits = 0;
        grab.move(press + c.moved, press + c.moved, [&] { ++commits; });
        const GrabEnd end = grab.release(press + c.moved, press + c.moved);
        EXPECT_EQ(end, c.end) << c.scale << " " << c.moved.x() << "," << c.moved.y();
        if (c.end == GrabEnd::Click) {
            EXPECT_EQ(commits, 0);
            EXPECT_EQ(sprite.pos(), QPointF(100, 100));  // a click never moves the pet
            EXPECT_EQ(sprite.interaction_state(), motion::INTERACTION_NORMAL);
        } else {
            EXPECT_EQ(commits, 1);
            EXPECT_EQ(sprite.pos(), QPointF(100, 100) + c.moved);
        }
    }
}

TEST(PetSpriteInput, ClickOnlyPressNeverMovesThePet) {
    FakeClipLibrary library;
    PetSprite sprite(&library, QPointF(100, 100), motion::Facing::Left, 1.0);
    sprite.set_velocity(QPointF(50, 0));
    SpriteGrab grab(sprite, QPointF(300, 200), QPointF(300, 200), /*click_only=*/true);
    EXPECT_FALSE(grab.move(QPointF(600, 400), QPointF(600, 400)));
    EXPECT_EQ(grab.release(QPointF(600, 400), QPointF(600, 400)), GrabEnd::Click);
    EXPECT_EQ(sprite.pos(), QPointF(100, 100));
    EXPECT_EQ(sprite.velocity(), QPointF(50, 0));  // not even pressed
}

TEST(PetSpriteInput, SpringSettlesExactlyOnTheTarget) {
    DragFixture f;
    f.sprite.set_drag_physics(true);
    SpriteGrab grab(f.sprite, QPointF(150, 150), QPointF(150, 150), false);
    grab.move(QPointF(250, 190), QPointF(250, 190));
    EXPECT_EQ(f.sprite.pos(), QPointF(100, 100));  // the spring moves it, on ticks
    for (int i = 0; i < 500 && f.sprite.pos() != QPointF(200, 140); ++i) {
        f.sprite.advance(0.016);
    }
    EXPECT_EQ(f.sprite.pos(), QPointF(200, 140));
    EXPECT_EQ(f.sprite.advance(0.016), std::nullopt);  // settled: nothing to repaint
}

}  // namespace
}  // namespace pet::sprite
