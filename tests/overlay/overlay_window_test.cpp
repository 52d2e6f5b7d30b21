#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cmath>
#include <stdexcept>

#include "pet/overlay/tick_driver.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/fake_clock.h"

namespace pet::overlay {
namespace {

using sprite::PetSprite;
using testing::canvas_with;
using testing::RecordingWindow;
using testing::SpriteSet;

const QColor RED(220, 30, 30);
const QColor BLUE(30, 30, 220);
const QRect BODY(100, 100, 200, 100);

struct CountingListener : PositionListener {
    int moves = 0;
    int follows = 0;
    bool throw_on_follow = false;
    void sprite_moved(PetSprite&) override { ++moves; }
    void follow_now(PetSprite&) override {
        ++follows;
        if (throw_on_follow) {
            throw std::runtime_error("broken follower");
        }
    }
};

struct WindowFixture : ::testing::Test {
    testing::FakeClock clock;
    TickDriver driver{nullptr, testing::quiet_driver_options(clock)};
    SpriteSet sprites;
    RecordingWindow window{&driver};

    PetSprite& body_sprite(const QPointF& pos, const QColor& colour) {
        PetSprite& sprite = sprites.add(pos, canvas_with({{BODY, colour}}));
        window.add_sprite(&sprite);
        return sprite;
    }
};

TEST_F(WindowFixture, HitsAtAlphaSixteenAndLooksThroughFainterPixels) {
    PetSprite& below = body_sprite(QPointF(0, 0), RED);
    // Above: alpha 16 on the left, alpha 15 on the right, both over `below`.
    PetSprite& above =
        sprites.add(QPointF(0, 0), canvas_with({{QRect(100, 100, 100, 100), QColor(0, 0, 0, 16)},
                                                {QRect(200, 100, 100, 100), QColor(0, 0, 0, 15)},
                                                {QRect(400, 100, 50, 50), QColor(0, 0, 0, 15)}}));
    window.add_sprite(&above);
    window.grab();  // the hit mask is the frame last painted

    EXPECT_EQ(window.sprite_at(QPointF(150, 150)), &above);
    // Under the faint pixel the opaque sprite below is found.
    EXPECT_EQ(window.sprite_at(QPointF(250, 150)), &below);
    // Faint with nothing below: nothing; fractions truncate to the pixel.
    EXPECT_EQ(window.sprite_at(QPointF(420.9, 120.5)), nullptr);
    EXPECT_TRUE(window.is_transparent_at(QPointF(420, 120)));
    EXPECT_EQ(window.watchdogs, 1);
    EXPECT_EQ(window.sprite_at(QPointF(700, 500)), nullptr);

    above.set_visible(false);
    EXPECT_EQ(window.sprite_at(QPointF(150, 150)), &below);
    below.set_visible(false);
    EXPECT_EQ(window.sprite_at(QPointF(150, 150)), nullptr);
}

TEST_F(WindowFixture, ARotatedSpriteIsHitOutsideItsFrame) {
    PetSprite& sprite = sprites.add(QPointF(80, 200), canvas_with({{QRect(0, 0, 640, 360), RED}}));
    window.add_sprite(&sprite);
    window.grab();
    const QPoint above_frame(sprite.rect().center().x(), sprite.rect().top() - 60);
    EXPECT_EQ(window.sprite_at(above_frame), nullptr);
    sprite.set_throw_rotation(45.0);
    ASSERT_TRUE(sprite.paint_bounds().contains(above_frame));
    EXPECT_EQ(window.sprite_at(above_frame), &sprite);
}

TEST_F(WindowFixture, ARepaintThatMeetsOnlyRotatedCornersRedrawsThem) {
    PetSprite& sprite = sprites.add(QPointF(80, 200), canvas_with({{QRect(0, 0, 640, 360), RED}}));
    window.add_sprite(&sprite);
    sprite.set_throw_rotation(45.0);
    const QRect corner(sprite.rect().center().x() - 5, sprite.rect().top() - 65, 10, 10);
    ASSERT_FALSE(corner.intersects(sprite.rect()));
    // Only the corner is asked for; it lands at the image's origin.
    QImage shot(corner.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    window.render(&shot, QPoint(), QRegion(corner), QWidget::RenderFlags());
    EXPECT_EQ(shot.pixelColor(5, 5), RED);
}

TEST_F(WindowFixture, PaintsInZOrderAndLeavesEverythingElseTransparent) {
    body_sprite(QPointF(0, 0), RED);
    body_sprite(QPointF(50, 50), BLUE);
    window.show();
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_GE(shot.width(), 400);
    EXPECT_EQ(shot.pixelColor(120, 120), RED);
    EXPECT_EQ(shot.pixelColor(200, 175), BLUE);  // both cover it: the later wins
    EXPECT_EQ(shot.pixelColor(320, 220), BLUE);
    EXPECT_EQ(shot.pixelColor(10, 10).alpha(), 0);    // inside a frame, outside the body
    EXPECT_EQ(shot.pixelColor(120, 300).alpha(), 0);  // between the two bodies
    EXPECT_EQ(shot.pixelColor(700, 500).alpha(), 0);  // no sprite at all
}

TEST_F(WindowFixture, InvisibleSpritesAreNotPainted) {
    PetSprite& sprite = body_sprite(QPointF(0, 0), RED);
    sprite.set_visible(false);
    window.show();
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.pixelColor(150, 150).alpha(), 0);
}

TEST_F(WindowFixture, OneTickIsOneRepaintOfEveryChangedPaintBounds) {
    PetSprite& a = body_sprite(QPointF(0, 0), RED);
    PetSprite& b = body_sprite(QPointF(300, 200), BLUE);
    body_sprite(QPointF(100, 100), RED);  // stands still
    window.tick_advance(0.016);           // settles the frames shown at creation
    const QRect a_before = a.paint_bounds();
    const QRect b_before = b.paint_bounds();
    a.set_velocity(QPointF(100, 0));
    b.set_velocity(QPointF(0, -100));
    window.repaints.clear();

    window.tick_advance(0.1);
    ASSERT_EQ(window.repaints.size(), 1u);
    QRegion expected(a_before);
    expected += a.paint_bounds();
    expected += b_before;
    expected += b.paint_bounds();
    EXPECT_EQ(window.repaints[0], expected);

    window.repaints.clear();
    a.set_velocity(QPointF());
    b.set_velocity(QPointF());
    window.tick_advance(0.1);
    EXPECT_TRUE(window.repaints.empty());
}

TEST_F(WindowFixture, TheSameFrameAgainRepaintsNothing) {
    PetSprite& sprite = sprites.add(QPointF(0, 0), canvas_with({{BODY, RED}}));
    sprites.clip_of(sprite)->set_frames({canvas_with({{BODY, RED}}), canvas_with({{BODY, BLUE}})});
    window.add_sprite(&sprite);
    window.show();
    window.grab();  // the frame on screen
    window.tick_advance(0.016);
    window.repaints.clear();

    // A still pet whose clip holds its frame: no repaint, at once or by tick.
    for (int i = 0; i < 10; ++i) {
        sprites.clip_of(sprite)->show_frame(0);
        window.tick_advance(0.016);
    }
    EXPECT_TRUE(window.repaints.empty());

    sprites.clip_of(sprite)->show_frame(1);
    EXPECT_EQ(window.repaints.size(), 1u);
    EXPECT_EQ(window.grab().toImage().pixelColor(BODY.center()), BLUE);
}

TEST_F(WindowFixture, ANewFrameRepaintsAtOnceAndCallsNoListener) {
    PetSprite& sprite = sprites.add(QPointF(0, 0), canvas_with({{BODY, RED}}));
    sprites.clip_of(sprite)->set_frames({canvas_with({{BODY, RED}}), canvas_with({{BODY, BLUE}})});
    window.add_sprite(&sprite);
    CountingListener listener;
    window.add_position_listener(&sprite, &listener);
    window.add_position_listener(&sprite, &listener);
    window.tick_advance(0.016);
    window.repaints.clear();

    sprites.clip_of(sprite)->show_frame(1);
    ASSERT_EQ(window.repaints.size(), 1u);  // no tick needed
    EXPECT_TRUE(window.repaints[0].contains(sprite.paint_bounds()));
    window.tick_advance(0.016);
    EXPECT_EQ(listener.moves, 0);

    sprite.set_velocity(QPointF(50, 0));
    window.tick_advance(0.1);
    window.tick_advance(0.1);
    EXPECT_EQ(listener.moves, 2);  // once per tick, though registered twice

    sprite.set_visible(false);
    window.tick_advance(0.1);
    EXPECT_EQ(listener.moves, 2);

    window.remove_position_listener(&sprite, &listener);
    sprite.set_visible(true);
    window.tick_advance(0.1);
    EXPECT_EQ(listener.moves, 2);
}

TEST_F(WindowFixture, FollowNowReachesEveryListenerPastABrokenOne) {
    PetSprite& sprite = body_sprite(QPointF(0, 0), RED);
    CountingListener broken;
    broken.throw_on_follow = true;
    CountingListener fine;
    window.add_position_listener(&sprite, &broken);
    window.add_position_listener(&sprite, &fine);
    window.sync_follow_now(&sprite);
    EXPECT_EQ(broken.follows, 1);
    EXPECT_EQ(fine.follows, 1);
}

TEST_F(WindowFixture, RemovingKeepsOrReleasesTheClipAndTellsListenersOnce) {
    PetSprite& kept = body_sprite(QPointF(0, 0), RED);
    PetSprite& closed = body_sprite(QPointF(200, 200), BLUE);
    std::vector<PetSprite*> removed;
    const int key = 0;
    window.add_sprite_removed_listener(&key, [&](PetSprite& s) { removed.push_back(&s); });
    window.add_sprite_removed_listener(&key, [&](PetSprite& s) { removed.push_back(&s); });
    const QRect kept_bounds = kept.paint_bounds();
    window.repaints.clear();

    window.remove_sprite(&kept, /*release_clip=*/false);
    EXPECT_TRUE(sprites.clip_of(kept)->running);
    EXPECT_FALSE(kept.has_dirty_callback());
    EXPECT_TRUE(window.repainted().contains(kept_bounds));
    window.remove_sprite(&closed);
    EXPECT_FALSE(sprites.clip_of(closed)->running);
    window.remove_sprite(&closed);
    EXPECT_EQ(removed, (std::vector<PetSprite*>{&kept, &closed}));
    EXPECT_TRUE(window.sprites().empty());
}

struct FakeAim : AimVisuals {
    PetSprite* sprite = nullptr;
    int cancels = 0;
    PetSprite* aimed_sprite() const override { return sprite; }
    void cancel_aim() override {
        ++cancels;
        sprite = nullptr;
    }
    QRegion visual_region(const QRect&) const override {
        return sprite ? QRegion(500, 500, 40, 40) : QRegion();
    }
    void paint(QPainter&) override {}
};

TEST_F(WindowFixture, RemovingTheAimedSpriteCancelsTheAimAndErasesItsVisuals) {
    PetSprite& sprite = body_sprite(QPointF(0, 0), RED);
    FakeAim aim;
    aim.sprite = &sprite;
    window.set_aim_visuals(&aim);
    window.refresh_aim_visuals();
    window.repaints.clear();
    window.remove_sprite(&sprite);
    EXPECT_EQ(aim.cancels, 1);
    EXPECT_TRUE(window.repainted().contains(QRect(500, 500, 40, 40)));
}

TEST_F(WindowFixture, OpacityIsClampedAndWrittenOnlyOnAChange) {
    window.apply_opacity(5);
    EXPECT_DOUBLE_EQ(*window.applied_opacity(), 0.1);
    window.apply_opacity(150);
    EXPECT_DOUBLE_EQ(*window.applied_opacity(), 1.0);
    window.apply_opacity(50);
    EXPECT_NEAR(window.windowOpacity(), 0.5, 1.0 / 255);  // stored in 8 bits
}

TEST_F(WindowFixture, CoversTheScreenOrTheProvidersRectangle) {
    EXPECT_EQ(window.geometry(), QGuiApplication::primaryScreen()->geometry());
    window.set_desktop_bounds([] { return QRect(0, 0, 700, 500); });
    EXPECT_EQ(window.geometry(), QRect(0, 0, 700, 500));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(WindowFixture, PixelRatiosAreFedOnlyWhenTheyChange) {
    PetSprite& sprite = body_sprite(QPointF(0, 0), RED);
    const double screen_ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_EQ(sprite.dpr(), screen_ratio);
    window.repaints.clear();
    EXPECT_FALSE(window.feed_dpr());
    EXPECT_TRUE(window.repaints.empty());
    sprite.set_dpr(screen_ratio * 2);
    window.repaints.clear();
    EXPECT_TRUE(window.feed_dpr());
    EXPECT_EQ(sprite.dpr(), screen_ratio);
    EXPECT_TRUE(window.repainted().contains(window.rect()));
}

TEST_F(WindowFixture, ProjectionsRepaintWhereTheyWereAndWhereTheyAre) {
    SpriteSet others;
    PetSprite& foreign = others.add(QPointF(10, 20), canvas_with({{BODY, BLUE}}));
    EXPECT_TRUE(window.projection_rect(&foreign).isNull());
    window.set_projection(&foreign, QPointF(100, 0), 0.5);
    const QRect first = window.projection_rect(&foreign);
    EXPECT_EQ(first, QRect(105, 10, 320, 180));
    window.set_projection(&foreign, QPointF(300, 0), 0.5);
    EXPECT_TRUE(window.repainted().contains(first));
    const QRect second = window.projection_rect(&foreign);
    window.repaints.clear();
    EXPECT_TRUE(window.clear_projection(&foreign));
    EXPECT_TRUE(window.repainted().contains(second));
    EXPECT_FALSE(window.clear_projection(&foreign));

    window.set_projection(&foreign, QPointF(0, 0), 0.5);
    window.show();
    const QImage shot = window.grab().toImage();
    // Body (100..300, 100..200) of a sprite at (10, 20), halved.
    EXPECT_EQ(shot.pixelColor(100, 90), BLUE);
    EXPECT_EQ(shot.pixelColor(30, 30).alpha(), 0);
}

TEST_F(WindowFixture, ADeletedWindowIgnoresLateFramesAndTheDriverSkipsIt) {
    auto doomed = std::make_unique<RecordingWindow>(&driver);
    PetSprite& sprite = sprites.add(QPointF(0, 0), canvas_with({{BODY, RED}}));
    doomed->add_sprite(&sprite);
    doomed->show();
    doomed.reset();
    sprites.clip_of(sprite)->show_frame(0);  // a frame still in flight
    sprite.set_velocity(QPointF(10, 0));
    EXPECT_EQ(driver.windows(), (std::vector<TickedWindow*>{&window}));
    driver.on_tick();
}

TEST_F(WindowFixture, ASpriteDestroyedInPlaceLeavesTheWindow) {
    PetSprite& stays = body_sprite(QPointF(0, 0), RED);
    auto gone = std::make_unique<PetSprite>(&sprites.library(), QPointF(300, 300),
                                            motion::Facing::Left, 1.0);
    window.add_sprite(gone.get());
    CountingListener listener;
    window.add_position_listener(gone.get(), &listener);
    gone.reset();
    EXPECT_EQ(window.sprites(), (std::vector<PetSprite*>{&stays}));
    window.tick_advance(0.016);
    EXPECT_EQ(window.sprite_at(QPointF(400, 400)), nullptr);
}

}  // namespace
}  // namespace pet::overlay
