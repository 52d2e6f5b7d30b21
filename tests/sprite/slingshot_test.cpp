#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "pet/motion/physics.h"
#include "pet/motion/slingshot.h"
#include "pet/sprite/slingshot_controller.h"
#include "pet/sprite/slingshot_visuals.h"
#include "pet/sprite/sprite_collision_world.h"
#include "pet/sprite/sprite_grab.h"
#include "pet/sprite/sprite_physics.h"
#include "tests/sprite/recording_sprite_host.h"
#include "tests/sprite/sprite_scene.h"
#include "tests/support/fake_clock.h"

namespace pet::sprite {
namespace {

using testing::FakeClock;
using testing::RecordingSpriteHost;
using testing::SpriteScene;

// At the scene's scale 0.5 the pull launches from 12 px on and is longest
// at 80 px.
constexpr double MIN_LAUNCH = motion::SLINGSHOT_MIN_DISTANCE * SpriteScene::SCALE;
constexpr double MAX_PULL = motion::SLINGSHOT_MAX_DISTANCE * SpriteScene::SCALE;
const QRectF WINDOW(0, 0, 1800, 800);

double length_of(const QPointF& v) {
    return std::hypot(v.x(), v.y());
}

// Every pixel that is not fully transparent lies inside `region`; the number
// of such pixels.
int painted_inside(const QImage& image, const QRegion& region, bool* all_inside) {
    int painted = 0;
    *all_inside = true;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                ++painted;
                *all_inside = *all_inside && region.contains(QPoint(x, y));
            }
        }
    }
    return painted;
}

QImage blank_image(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A pet held by the left button as an overlay window holds it: pressed on
// its body and dragged a little, on an injected clock.
struct HeldPet {
    SpriteScene scene;
    FakeClock clock{100.0};
    RecordingSpriteHost host;
    PetSprite& pet;
    QPointF cursor;

    explicit HeldPet(const QPointF& body_top_left = {600, 400}, bool drag_physics = false)
        : pet(scene.add(body_top_left)) {
        pet.set_clock(clock.fn());
        pet.set_bounds(WINDOW);
        pet.set_drag_physics(drag_physics);
        pet.set_throw_speed_cap(4800.0);
        host.attach(pet);
        // A fast drag to the right: released as it is, it would be a throw.
        cursor = body_top_left + QPointF(50, 60);
        SpriteGrab grab(pet, cursor, cursor, /*click_only=*/false);
        for (int i = 0; i < 6; ++i) {
            clock.advance(0.010);
            cursor += QPointF(15, 0);
            grab.move(cursor, cursor);
            pet.advance(0.010);
        }
    }
};

TEST(SlingshotGeometry, DirtyRegionIsTheBandBoxAndOneSquarePerDotCutToTheWindow) {
    const motion::AimGeometry aim{
        {10, 10}, {20.5, 20}, {{50, 50}, {500, 50}, {603, 50}, {2000, 50}}};
    const QRect window(0, 0, 600, 400);
    // Band grown by width 1 + margin 3; dot squares of 2 × (⌈2.8⌉ + 3) + 1.
    QRegion expected;
    expected += QRect(6, 6, 19, 18);
    expected += QRect(44, 44, 13, 13);
    expected += QRect(494, 44, 13, 13);
    expected += QRect(597, 44, 3, 13);  // straddles the right edge
    EXPECT_EQ(aim_visual_region(aim, 1.0, window), expected);
    // Unclipped, the far dot is one more square, never the arc's whole box.
    EXPECT_EQ(aim_visual_region(aim, 1.0),
              QRegion(expected) + QRect(597, 44, 13, 13) + QRect(1994, 44, 13, 13));
    EXPECT_TRUE(aim_visual_region(aim, 1.0, QRect(3000, 3000, 50, 50)).isEmpty());
    // A square ending exactly on the window's left edge is dropped.
    const motion::AimGeometry left{{300, 300}, {300, 300}, {{-7, 50}}};
    EXPECT_EQ(aim_visual_region(left, 1.0, window), QRegion(QRect(296, 296, 8, 8)));
}

TEST(SlingshotGeometry, PaintsTheBandAndFadingShrinkingDotsInsideTheRegion) {
    const motion::AimGeometry aim{{10, 50}, {90, 50}, {{150, 100}, {200, 100}, {250, 100}}};
    QImage image = blank_image({300, 150});
    QPainter painter(&image);
    const QPen before(Qt::red, 7);
    painter.setPen(before);
    paint_aim(painter, aim, 2.0);
    EXPECT_EQ(painter.pen(), before);  // the painter's state is kept
    painter.end();

    const QColor band = image.pixelColor(50, 50);
    EXPECT_NEAR(band.red(), BAND_RGBA.red(), 2);
    EXPECT_NEAR(band.green(), BAND_RGBA.green(), 2);
    EXPECT_NEAR(band.blue(), BAND_RGBA.blue(), 2);
    EXPECT_NEAR(band.alpha(), BAND_RGBA.alpha(), 1);
    const QColor first = image.pixelColor(150, 100);
    EXPECT_NEAR(first.blue(), TRAJECTORY_RGB.blue(), 2);
    EXPECT_NEAR(first.alpha(), 150, 1);
    EXPECT_NEAR(image.pixelColor(200, 100).alpha(), 75, 1);
    EXPECT_EQ(image.pixelColor(250, 100).alpha(), 0);  // the last dot fades out
    // Radius 5.6 for the first dot, 4.25 for the second.
    EXPECT_GT(image.pixelColor(154, 100).alpha(), 0);
    EXPECT_EQ(image.pixelColor(204, 100).alpha(), 0);

    bool inside = false;
    EXPECT_GT(painted_inside(image, aim_visual_region(aim, 2.0), &inside), 0);
    EXPECT_TRUE(inside);
}

TEST(SlingshotController, ShortPullPutsThePetBackInNormalAndAFullPullLaunchesAtTheCurveSpeed) {
    struct Case {
        QPointF pull_by;  // cursor movement while aiming
        bool launches;
        bool squashes;
        double speed;
    };
    const double full = motion::slingshot_speed(MAX_PULL, MIN_LAUNCH, MAX_PULL, 4800.0);
    ASSERT_NEAR(full, 4561.0, 0.1);
    const Case cases[] = {
        {{0, 0}, false, false, 0.0},
        {{-6, 8}, false, true, 0.0},      // 10 px, under 12
        {{-120, 160}, true, true, full},  // 200 px: held at 80
        {{-48, 64}, true, true, full},    // exactly the longest pull
    };
    // The pet's own release would drop it where the cursor is, or with the
    // drag spring on throw it: neither may survive the aim's end.
    for (int run = 0; run < 2 * static_cast<int>(std::size(cases)); ++run) {
        const bool spring = run % 2 == 1;
        const Case& c = cases[run / 2];
        SCOPED_TRACE(::testing::Message() << c.pull_by.x() << " spring " << spring);
        HeldPet held({600, 400}, spring);
        PetSprite& pet = held.pet;
        SlingshotController sling;
        const QPointF anchor = pet.pos();
        ASSERT_TRUE(sling.maybe_enter_on_right_press(&pet, held.cursor));
        EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Drag);
        EXPECT_EQ(pet.velocity(), QPointF());
        held.host.clear();
        for (int step = 1; step <= 4; ++step) {
            held.clock.advance(0.010);
            sling.update_pull(held.cursor + c.pull_by * step / 4.0);
        }
        EXPECT_TRUE(held.host.dirty.empty());  // aiming never moves the pet
        EXPECT_EQ(pet.pos(), anchor);

        held.clock.advance(0.005);
        EXPECT_EQ(sling.fire(held.cursor + c.pull_by), c.launches);
        EXPECT_FALSE(sling.aiming());
        EXPECT_FALSE(pet.dragging());
        EXPECT_EQ(pet.pos(), anchor);
        EXPECT_EQ(pet.squashing(), c.squashes);
        if (!c.launches) {
            EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Normal);
            EXPECT_EQ(pet.velocity(), QPointF());
            continue;
        }
        // Down and to the left launches up and to the right.
        EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Thrown);
        EXPECT_NEAR(length_of(pet.velocity()), c.speed, 1e-6);
        EXPECT_NEAR(pet.velocity().x(), 0.6 * c.speed, 1e-6);
        EXPECT_NEAR(pet.velocity().y(), -0.8 * c.speed, 1e-6);
        // The flight physics carries it from the next tick on.
        ThrowPhysicsController physics(WINDOW);
        physics.tick(held.scene.sprites(), 0.016);
        EXPECT_GT(pet.pos().x(), anchor.x());
        EXPECT_LT(pet.pos().y(), anchor.y());
    }
}

// With the drag spring on, the held pet still trails the pointer when the
// aim starts: from then on it must stay at the anchor, and a pet beside it
// must not be pushed by a drift the collision world would read as speed.
TEST(SlingshotController, AimStopsTheDragSpringAtTheAnchor) {
    for (const bool aimed : {false, true}) {
        SCOPED_TRACE(aimed);
        HeldPet held({600, 400}, /*drag_physics=*/true);
        PetSprite& pet = held.pet;
        const QPointF body = SpriteScene::body_top_left(pet);
        PetSprite& neighbour =
            held.scene.add(body + QPointF(SpriteScene::BODY_SIZE.width() + 5, 0));
        neighbour.set_bounds(WINDOW);
        const QPointF neighbour_at = neighbour.pos();
        SpriteCollisionWorld world{CollisionTunables{}, held.clock.fn()};
        SlingshotController sling;
        const QPointF anchor = pet.pos();
        if (aimed) {
            ASSERT_TRUE(sling.maybe_enter_on_right_press(&pet, held.cursor));
        }
        for (int tick = 0; tick < 30; ++tick) {
            held.clock.advance(0.016);
            pet.advance(0.016);
            world.tick(held.scene.sprites(), 0.016);
        }
        if (!aimed) {
            // The spring was still pulling: without the aim the pet moves on
            // and shoves its neighbour.
            EXPECT_GT(pet.pos().x(), anchor.x() + 20);
            EXPECT_NE(neighbour.pos(), neighbour_at);
            continue;
        }
        EXPECT_EQ(pet.pos(), anchor);
        EXPECT_EQ(neighbour.pos(), neighbour_at);
        EXPECT_EQ(neighbour.velocity(), QPointF());
        sling.update_pull(held.cursor + QPointF(-60, 0));
        ASSERT_TRUE(sling.fire(held.cursor + QPointF(-60, 0)));
        EXPECT_EQ(pet.pos(), anchor);
        EXPECT_GT(pet.velocity().x(), 0.0);
    }
}

TEST(SlingshotController, LaunchSpeedFollowsThePetsCapAndItsCurrentSize) {
    HeldPet held;
    PetSprite& pet = held.pet;
    SlingshotController sling;
    ASSERT_TRUE(sling.maybe_enter_on_right_press(&pet, held.cursor));
    sling.update_pull(held.cursor + QPointF(0, 100));
    EXPECT_DOUBLE_EQ(sling.pull_length(), MAX_PULL);
    EXPECT_DOUBLE_EQ(sling.progress(), 1.0);
    EXPECT_DOUBLE_EQ(sling.speed(), motion::slingshot_speed(80, 12, 80, 4800));
    // No usable cap: the global one.
    pet.set_throw_speed_cap(0.0);
    EXPECT_DOUBLE_EQ(sling.speed(), motion::slingshot_speed(80, 12, 80, motion::MAX_THROW_SPEED));
    pet.set_throw_speed_cap(4800.0);

    // A size change from the menu while aiming: the same pull is now half of
    // a longer band, and the dots and band grow at the next paint.
    const QRegion small = sling.visual_region();
    pet.set_scale(1.0);
    EXPECT_DOUBLE_EQ(sling.progress(), 0.5);
    EXPECT_DOUBLE_EQ(sling.speed(), motion::slingshot_speed(80, 24, 160, 4800));
    EXPECT_NE(sling.visual_region(), small);
    // A pull long enough at 1.0 is too short at 1.5 (under 36 px).
    sling.update_pull(held.cursor + QPointF(0, 30));
    EXPECT_GT(sling.speed(), 0.0);
    EXPECT_GT(sling.visual_region().rectCount(), 1);
    pet.set_scale(1.5);
    EXPECT_DOUBLE_EQ(sling.speed(), 0.0);
    EXPECT_EQ(sling.visual_region().rectCount(), 1);  // the band alone: no arc
    EXPECT_FALSE(sling.fire());
    EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Normal);
}

TEST(SlingshotController, BandEndsAtTheRealCursorBeyondTheLongestPull) {
    HeldPet held;
    SlingshotController sling;
    ASSERT_TRUE(sling.maybe_enter_on_right_press(&held.pet, held.cursor));
    const QPointF far = held.cursor + QPointF(-300, 0);
    sling.update_pull(far);
    EXPECT_DOUBLE_EQ(sling.pull_length(), MAX_PULL);
    EXPECT_TRUE(sling.visual_region().contains(far.toPoint()));
    // The arc flies right, away from the pull, starting at the body's right
    // edge.
    const QRect body = held.pet.body_rect();
    EXPECT_TRUE(sling.visual_region().contains(QPoint(body.right() + 1, body.center().y())));
}

TEST(SlingshotController, SecondRightPressResumesTheDragFromTheCurrentCursor) {
    for (const bool switched_off : {false, true}) {
        SCOPED_TRACE(switched_off);
        HeldPet held;
        PetSprite& pet = held.pet;
        bool enabled = true;
        SlingshotController sling([&] { return enabled; });
        const QPointF anchor = pet.pos();
        ASSERT_TRUE(sling.maybe_enter_on_right_press(&pet, held.cursor));
        const QPointF pulled = held.cursor + QPointF(-30, 40);
        sling.update_pull(pulled);
        enabled = !switched_off;

        EXPECT_TRUE(sling.maybe_enter_on_right_press(&pet, pulled));
        EXPECT_FALSE(sling.aiming());
        EXPECT_EQ(pet.pos(), anchor);
        EXPECT_TRUE(pet.dragging());
        EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Drag);
        EXPECT_TRUE(pet.squashing());
        // The grab holds the pet where the cursor is now: no jump.
        pet.on_move(pulled + QPointF(7, -3));
        EXPECT_EQ(pet.pos(), anchor + QPointF(7, -3));
        // Switched off and not aiming: the press is left to the window.
        EXPECT_EQ(sling.maybe_enter_on_right_press(&pet, pulled), !switched_off);
    }
}

TEST(SlingshotController, EnabledAsksTheSwitchOnEveryCall) {
    bool on = true;
    SlingshotController sling([&] { return on; });
    for (const bool switched : {true, false, true}) {
        on = switched;
        EXPECT_EQ(sling.enabled(), switched);
    }
    SlingshotController unconfigured;
    EXPECT_TRUE(unconfigured.enabled());
    EXPECT_FALSE(unconfigured.maybe_enter_on_right_press(nullptr));
}

TEST(SlingshotController, EscapeOverAHoleDropsThePetIntoAScreen) {
    // A tall screen and a shorter one beside it; the pet was dragged into
    // the hole under the shorter one.
    const QRectF tall(0, 0, 1000, 800);
    const QRectF low(1000, 0, 800, 500);
    SpriteScene scene;
    PetSprite& pet = scene.add({1200, 200});
    pet.set_bounds(WINDOW);
    pet.set_clamp_rects(QList<QRectF>{tall, low});
    const QPointF press(1250, 260);
    SpriteGrab grab(pet, press, press, false);
    grab.move(press + QPointF(0, 450), press + QPointF(0, 450));
    ASSERT_EQ(SpriteScene::body_top_left(pet), QPointF(1200, 650));

    SlingshotController sling;
    ASSERT_TRUE(sling.maybe_enter_on_right_press(&pet, press + QPointF(0, 450)));
    sling.update_pull(press + QPointF(20, 400));
    EXPECT_TRUE(sling.cancel());
    EXPECT_FALSE(sling.cancel());
    EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Normal);
    EXPECT_TRUE(pet.squashing());
    const QRectF body(SpriteScene::body_top_left(pet), QSizeF(SpriteScene::BODY_SIZE));
    EXPECT_TRUE(tall.contains(body) || low.contains(body)) << body.x() << "," << body.y();
}

TEST(SlingshotController, OnlyTheOwnerPaintsAndNothingOutsideTheRegion) {
    HeldPet held;
    SlingshotController sling;
    QImage image = blank_image(WINDOW.size().toSize());
    {
        QPainter painter(&image);
        EXPECT_FALSE(sling.paint(painter));
    }
    EXPECT_TRUE(sling.visual_region(WINDOW.toRect()).isEmpty());
    bool inside = false;
    EXPECT_EQ(painted_inside(image, QRegion(), &inside), 0);

    QObject window;
    QObject other;
    ASSERT_TRUE(sling.maybe_enter_on_right_press(&held.pet, held.cursor, &window));
    EXPECT_EQ(sling.owner(), &window);
    EXPECT_TRUE(sling.paints_in(&window));
    EXPECT_FALSE(sling.paints_in(&other));
    sling.update_pull(held.cursor + QPointF(-40, 70));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        EXPECT_TRUE(sling.paint(painter));
    }
    const QRegion region = sling.visual_region(WINDOW.toRect());
    EXPECT_GT(painted_inside(image, region, &inside), 0);
    EXPECT_TRUE(inside);

    // A launch leaves nothing to paint; the window erases the last region.
    EXPECT_TRUE(sling.fire());
    EXPECT_TRUE(sling.visual_region(WINDOW.toRect()).isEmpty());
    EXPECT_EQ(sling.owner(), nullptr);
}

TEST(SlingshotController, ASpriteDestroyedWhileAimedEndsTheAim) {
    SpriteScene scene;
    auto pet =
        std::make_unique<PetSprite>(&scene.library(), QPointF(100, 100), motion::Facing::Left, 0.5);
    SlingshotController sling;
    ASSERT_TRUE(sling.maybe_enter_on_right_press(pet.get(), QPointF(200, 200)));
    sling.update_pull(QPointF(260, 280));
    pet.reset();
    EXPECT_FALSE(sling.aiming());
    EXPECT_FALSE(sling.fire());
    EXPECT_DOUBLE_EQ(sling.speed(), 0.0);
    EXPECT_TRUE(sling.visual_region().isEmpty());
}

}  // namespace
}  // namespace pet::sprite
