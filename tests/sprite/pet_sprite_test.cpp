#include "pet/sprite/pet_sprite.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <stdexcept>

#include "pet/media/decoded_frames.h"
#include "pet/media/shared_first_frames.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/sprite/recording_sprite_host.h"

namespace pet::sprite {
namespace {

using testing::FakeClip;
using testing::FakeClipLibrary;
using testing::RecordingSpriteHost;

// Body box of the geometry fixture, in canvas pixels: 200 × 240 at (220, 90).
constexpr int BODY_X1 = 220;
constexpr int BODY_Y1 = 90;
constexpr int BODY_X2 = 420;
constexpr int BODY_Y2 = 330;

// A library whose character has the body box above, at a fresh root.
struct BodyLibrary {
    QTemporaryDir dir;
    FakeClipLibrary library{
        "fake", testing::write_body_box_root(dir.path().toStdString() + "/pack", BODY_X1, BODY_Y1,
                                             BODY_X2, BODY_Y2)};
};

// The bounding box of every pixel a paint left in a transparent image.
QRect painted_pixels(const QImage& image) {
    QRect out;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                out = out.united(QRect(x, y, 1, 1));
            }
        }
    }
    return out;
}

QImage paint_into(PetSprite& sprite, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    sprite.paint(painter);
    return image;
}

TEST(PetSpriteGeometry, LogicalSizeFollowsTheScaleSteps) {
    FakeClipLibrary library;
    const std::pair<double, QSize> cases[] = {
        {0.5, {320, 180}}, {0.72, {461, 259}}, {0.85, {544, 306}}, {1.0, {640, 360}}};
    for (const auto& [scale, size] : cases) {
        PetSprite sprite(&library, QPointF(10.6, -3.2), motion::Facing::Left, scale);
        EXPECT_EQ(sprite.rect(), QRect(QPoint(10, -3), size)) << scale;
    }
}

TEST(PetSpriteGeometry, RendersThePhysicalPixmapSizeAtScaleAndRatio) {
    FakeClipLibrary library;
    library.add("idle", {testing::fake_body_image()});
    PetSprite sprite(&library);  // the catalogue's scale, 0.72
    sprite.set_dpr(1.5);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    library.clip("idle")->show_frame(0);
    paint_into(sprite, {800, 600});

    EXPECT_EQ(sprite.physical_size(), QSize(691, 389));
    EXPECT_EQ(sprite.shown_pixmap().size(), QSize(691, 389));
    EXPECT_DOUBLE_EQ(sprite.shown_pixmap().devicePixelRatio(), 1.5);
    // Only the body's box is kept and drawn: 200x240 of the 640x360 canvas.
    EXPECT_DOUBLE_EQ(sprite.pixmap().devicePixelRatio(), 1.5);
    EXPECT_NEAR(sprite.pixmap().width(), 200 * 691 / 640.0, 2);
    EXPECT_NEAR(sprite.pixmap_offset().x(), 220 * 691 / 640.0, 2);
    EXPECT_EQ(sprite.rect().size(), QSize(461, 259));
}

TEST(PetSpriteGeometry, RectTruncatesAndBodyBoxScales) {
    BodyLibrary fixture;
    PetSprite sprite(&fixture.library, QPointF(100.4, 50.0), motion::Facing::Left, 0.5);
    sprite.set_pos(QPointF(100.9, 50.0));
    EXPECT_EQ(sprite.rect(), QRect(100, 50, 320, 180));
    EXPECT_EQ(sprite.body_local_rect(), QRect(110, 45, 100, 120));
    EXPECT_EQ(sprite.body_rect(), QRect(210, 95, 100, 120));
    sprite.set_pos(QPointF(101.0, 50.0));
    EXPECT_EQ(sprite.rect().topLeft(), QPoint(101, 50));
}

TEST(PetSpriteGeometry, InvalidScaleOrRatioIsRefusedAndChangesNothing) {
    FakeClipLibrary library;
    PetSprite sprite(&library, QPointF(5, 5), motion::Facing::Left, 1.0);
    for (double bad : {0.0, -1.0}) {
        try {
            sprite.set_scale(bad);
            FAIL() << "accepted scale " << bad;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      QString("scale 必须为正: ") + QString::number(bad));
        }
        EXPECT_THROW(sprite.set_dpr(bad), std::invalid_argument);
    }
    EXPECT_EQ(sprite.scale(), 1.0);
    EXPECT_EQ(sprite.dpr(), 1.0);
    EXPECT_EQ(sprite.rect(), QRect(5, 5, 640, 360));
}

TEST(PetSpriteGeometry, ScaleChangeKeepsTheBodyInsideItsDomain) {
    BodyLibrary fixture;
    PetSprite sprite(&fixture.library, std::nullopt, motion::Facing::Left, 0.5);
    sprite.set_bounds(QRectF(0, 0, 1000, 600));
    sprite.set_pos(QPointF(0, 10000));  // on the floor
    ASSERT_EQ(sprite.body_rect().bottom() + 1, 600);
    sprite.set_scale(1.0);
    EXPECT_EQ(sprite.body_rect().bottom() + 1, 600);
    EXPECT_TRUE(sprite.at_ground());
}

TEST(PetSpriteGeometry, CollisionIdsAreNumberedInOrderOfFirstReading) {
    FakeClipLibrary library;
    PetSprite first(&library);
    PetSprite second(&library);
    const QString b = second.collision_id();
    const QString a = first.collision_id();
    ASSERT_TRUE(a.startsWith("pet-sprite-"));
    EXPECT_EQ(a.mid(11).toLongLong(), b.mid(11).toLongLong() + 1);
    EXPECT_EQ(first.collision_id(), a);
}

// Two screens side by side, the right one shorter: below it a hole.
const QList<QRectF> SCREENS = {QRectF(0, 0, 1000, 800), QRectF(1000, 0, 800, 600)};

TEST(PetSpritePlacement, ClampsTheBodyAcrossTwoUnequalScreens) {
    // Body offset (220, 90), size 200 × 240 at scale 1.
    struct Case {
        const char* what;
        QPointF asked;
        QPointF placed;
    };
    const Case cases[] = {
        {"inside the tall screen", {100, 300}, {100, 300}},
        {"across the seam where both screens cover it", {700, 100}, {700, 100}},
        {"over the hole: up into the short screen (smaller move)", {1000, 400}, {1000, 270}},
        {"half over the hole: left into the tall screen", {680, 410}, {580, 410}},
        {"beyond the right edge", {2000, 100}, {1800 - 220 - 200, 100}},
        {"below everything", {100, 5000}, {100, 800 - 90 - 240}},
    };
    for (const Case& c : cases) {
        BodyLibrary fixture;
        PetSprite sprite(&fixture.library, std::nullopt, motion::Facing::Left, 1.0);
        sprite.set_clamp_rects(SCREENS);
        sprite.set_pos(c.asked);
        EXPECT_EQ(sprite.pos(), c.placed) << c.what;
    }
}

TEST(PetSpritePlacement, CoverageRuleAndTies) {
    BodyLibrary fixture;
    PetSprite sprite(&fixture.library, std::nullopt, motion::Facing::Left, 1.0);
    // Two screens stacked with a gap between them: the body in the gap has
    // equal costs up and down, and the first listed screen wins.
    sprite.set_clamp_rects(QList<QRectF>{QRectF(0, 0, 1000, 400), QRectF(0, 420, 1000, 400)});
    sprite.set_pos(QPointF(0, 200));              // body 290..530 holds the gap 400..420
    EXPECT_EQ(sprite.pos().y(), 400 - 90 - 240);  // up and down both cost 130²
    // Touching screens: a body across their seam is covered point by point.
    sprite.set_clamp_rects(QList<QRectF>{QRectF(0, 0, 1000, 400), QRectF(0, 400, 1000, 400)});
    sprite.set_pos(QPointF(0, 201));
    EXPECT_EQ(sprite.pos().y(), 201);
    // One rectangle narrower than the body aligns it with the left edge.
    sprite.set_clamp_rects(QList<QRectF>{QRectF(50, 0, 100, 800)});
    sprite.set_pos(QPointF(500, 0));
    EXPECT_EQ(sprite.pos().x(), 50 - 220);
}

TEST(PetSpritePlacement, DraggedOrFlyingPetMayHangOverTheHoleUntilDropped) {
    BodyLibrary fixture;
    PetSprite sprite(&fixture.library, QPointF(100, 100), motion::Facing::Left, 1.0);
    sprite.set_clamp_rects(SCREENS);
    sprite.on_press(QPointF(400, 300));
    sprite.begin_drag();
    sprite.on_move(QPointF(1300, 650));
    EXPECT_EQ(sprite.pos(), QPointF(1000, 450));  // body 1220..1420 × 540..780 partly in the hole
    sprite.on_release(QPointF(1300, 650));
    EXPECT_EQ(sprite.interaction_state(), motion::INTERACTION_NORMAL);
    EXPECT_EQ(sprite.body_rect().bottom() + 1, 600);  // snapped into the short screen
    EXPECT_GE(sprite.body_rect().left(), 1000);
}

TEST(PetSpritePlacement, PeekDomainAndGroundTest) {
    BodyLibrary fixture;
    PetSprite sprite(&fixture.library, std::nullopt, motion::Facing::Left, 1.0);
    EXPECT_FALSE(sprite.at_ground());  // no domain
    sprite.set_bounds(QRectF(0, 0, 1000, 800));
    sprite.set_pos(QPointF(-5000, 5000));
    EXPECT_EQ(sprite.pos(), QPointF(-220, 800 - 330));
    EXPECT_TRUE(sprite.at_ground());

    sprite.set_probe_pose(20.0, 0.4);
    sprite.set_pos(QPointF(-5000, 5000));
    EXPECT_EQ(sprite.pos().x(), -2 * 220 - 200);  // the body wholly beyond the left edge
    EXPECT_TRUE(sprite.at_ground());
    sprite.set_pos(QPointF(5000, 0));
    EXPECT_EQ(sprite.pos().x(), 1000);  // wholly beyond the right edge

    sprite.clear_probe_pose();
    EXPECT_EQ(sprite.pos().x(), 1000 - 420);  // back to the edge
    sprite.set_pos(QPointF(0, 0));
    EXPECT_FALSE(sprite.at_ground());
}

TEST(PetSpritePlacement, ReportsOnlyVisibleChanges) {
    FakeClipLibrary library;
    PetSprite sprite(&library, QPointF(10, 10), motion::Facing::Left, 1.0);
    RecordingSpriteHost host;
    host.attach(sprite);
    sprite.set_pos(QPointF(10, 10));
    sprite.set_pos(QPointF(10.5, 10.2));  // same whole-pixel rectangle
    EXPECT_TRUE(host.dirty.empty());
    sprite.set_pos(QPointF(12, 10));
    ASSERT_EQ(host.dirty.size(), 1u);
    EXPECT_EQ(host.dirty[0], (PaintChange{QRect(10, 10, 640, 360), QRect(12, 10, 640, 360)}));
    EXPECT_EQ(sprite.advance(0.016), std::nullopt);  // a still pet repaints nothing

    sprite.set_velocity(QPointF(100, 0));
    EXPECT_EQ(host.kinetic, 1);
    const auto change = sprite.advance(0.1);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->new_bounds.left(), 22);
}

// Everything a paint leaves on screen lies inside paint_bounds(), and
// paint_bounds() holds rect(): a window that repaints sprites whose paint
// bounds meet its dirty region never leaves a corner behind.
TEST(PetSpritePaint, PaintedPixelsStayInsidePaintBounds) {
    struct Case {
        const char* what;
        double probe;
        double spin;
        double squash_seconds;  // < 0: no squash
    };
    const Case cases[] = {
        {"still", 0.0, 0.0, -1.0},
        {"peek tilt", 45.0, 0.0, -1.0},
        {"throw rotation", 0.0, -30.0, -1.0},
        {"both rotations", 20.0, 25.0, -1.0},
        {"squash at its peak", 0.0, 0.0, 0.11},
        {"squash while tilted", 30.0, 0.0, 0.11},
    };
    for (const Case& c : cases) {
        FakeClipLibrary library;
        // Opaque to the canvas edges, so every corner shows.
        library.add("idle", {testing::fake_body_image(QRect(0, 0, 640, 360))});
        PetSprite sprite(&library, QPointF(300.7, 250.6), motion::Facing::Left, 0.5);
        ASSERT_TRUE(sprite.bind_clip("idle"));
        library.clip("idle")->show_frame(0);
        sprite.set_probe_pose(c.probe, c.probe != 0.0 ? 0.5 : 1.0);
        sprite.set_throw_rotation(c.spin);
        if (c.squash_seconds >= 0.0) {
            sprite.squash();
            sprite.advance(c.squash_seconds);
            ASSERT_TRUE(sprite.squashing());
        }
        const QImage image = paint_into(sprite, {1200, 900});
        const QRect painted = painted_pixels(image);
        ASSERT_FALSE(painted.isEmpty()) << c.what;
        EXPECT_TRUE(sprite.paint_bounds().contains(painted)) << c.what;
        EXPECT_TRUE(sprite.paint_bounds().contains(sprite.rect())) << c.what;
        if (c.probe != 0.0 || c.spin != 0.0 || c.squash_seconds >= 0.0) {
            EXPECT_NE(sprite.paint_bounds(), sprite.rect()) << c.what;
        }
    }
}

// A squash or a rotation that grows the paint bounds without moving the pet
// reports the larger bounds, and its end reports them once more so the
// window erases the widened pixels.
TEST(PetSpritePaint, PoseChangesReportTheirPaintBounds) {
    FakeClipLibrary library;
    PetSprite sprite(&library, QPointF(100, 100), motion::Facing::Left, 0.5);
    RecordingSpriteHost host;
    host.attach(sprite);

    sprite.squash();
    ASSERT_EQ(host.dirty.size(), 1u);
    const QRect squashed = sprite.paint_bounds();
    EXPECT_EQ(host.dirty[0].old_bounds, sprite.rect());
    EXPECT_EQ(host.dirty[0].new_bounds, squashed);
    EXPECT_GT(squashed.width(), sprite.rect().width());
    EXPECT_EQ(squashed.bottom(), sprite.rect().bottom());  // anchored at the feet
    std::optional<PaintChange> last;
    for (int tick = 0; tick < 30 && sprite.squashing(); ++tick) {
        last = sprite.advance(0.016);
        ASSERT_TRUE(last);
    }
    EXPECT_FALSE(sprite.squashing());
    EXPECT_EQ(last->old_bounds, squashed);
    EXPECT_EQ(last->new_bounds, sprite.rect());

    host.clear();
    sprite.set_throw_rotation(45.0);
    sprite.set_throw_rotation(45.0);  // unchanged: nothing
    ASSERT_EQ(host.dirty.size(), 1u);
    EXPECT_EQ(host.dirty[0].old_bounds, sprite.rect());
    EXPECT_EQ(host.dirty[0].new_bounds, sprite.paint_bounds());
    EXPECT_TRUE(sprite.paint_bounds().contains(sprite.rect()));
    EXPECT_GT(sprite.paint_bounds().height(), sprite.rect().height());
    sprite.clear_throw_rotation();
    EXPECT_EQ(host.dirty.back().old_bounds, host.dirty[0].new_bounds);
    EXPECT_EQ(sprite.paint_bounds(), sprite.rect());
}

TEST(PetSpritePaint, SquashRectangleWidensAndFlattensOnTheFeet) {
    FakeClipLibrary library;
    PetSprite sprite(&library, QPointF(0, 0), motion::Facing::Left, 1.0);
    sprite.squash();
    sprite.advance(0.11);  // half of 220 ms: the peak
    EXPECT_EQ(sprite.squash_rect(), QRect(-32, 54, 704, 306));
    sprite.advance(0.11);
    EXPECT_FALSE(sprite.squashing());
    EXPECT_EQ(sprite.squash_rect(), sprite.rect());
}

TEST(PetSpriteFrames, MirrorsFacingRightExceptNoMirrorNames) {
    FakeClipLibrary library;
    // Opaque only in the left quarter of the canvas: the art looks left.
    const QImage left_quarter = testing::fake_body_image(QRect(0, 0, 160, 360));
    library.add("idle", {left_quarter});
    library.add("sign", {left_quarter});
    library.set_no_mirror({"sign"});
    PetSprite sprite(&library, QPointF(0, 0), motion::Facing::Left, 1.0);
    // The hit test and the painted pixels must agree on the side.
    auto opaque_side = [&](const std::string& name) {
        library.clip(name)->show_frame(0);
        const QImage painted = paint_into(sprite, {700, 400});
        const int left_alpha = qAlpha(painted.pixel(10, 100));
        const int right_alpha = qAlpha(painted.pixel(630, 100));
        if (sprite.alpha_at(QPointF(10, 100)) != left_alpha ||
            sprite.alpha_at(QPointF(630, 100)) != right_alpha) {
            return std::string("hit test differs from the paint");
        }
        if (left_alpha == 255 && right_alpha == 0) {
            return std::string("left");
        }
        if (left_alpha == 0 && right_alpha == 255) {
            return std::string("right");
        }
        return std::string("neither");
    };
    ASSERT_TRUE(sprite.bind_clip("idle"));
    EXPECT_EQ(opaque_side("idle"), "left");
    sprite.set_facing(motion::Facing::Right);  // the facing alone rebuilds the frame
    EXPECT_EQ(opaque_side("idle"), "right");
    ASSERT_TRUE(sprite.bind_clip("sign"));
    EXPECT_EQ(opaque_side("sign"), "left");
}

TEST(PetSpriteFrames, AFrameStaysOnShowSquashedWhileTheNextClipHasNoFrameYet) {
    // A click: the pet squashes and switches to a clip whose first frame
    // is still decoding; the frame on show must not vanish meanwhile.
    FakeClipLibrary library;
    library.add("idle", {testing::fake_body_image(QRect(220, 90, 200, 240))});
    library.add("click", {testing::fake_body_image()});
    PetSprite sprite(&library, QPointF(0, 0), motion::Facing::Left, 1.0);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    library.clip("idle")->show_frame(0);
    paint_into(sprite, {700, 400});
    ASSERT_TRUE(sprite.bind_clip("click"));
    sprite.squash();
    sprite.advance(0.11);
    const QImage painted = paint_into(sprite, {800, 400});
    EXPECT_EQ(qAlpha(painted.pixel(320, 250)), 255);
    EXPECT_FALSE(sprite.shown_pixmap().isNull());
}

TEST(PetSpriteFrames, AMirroredFrameKeptAsItsVisiblePartIsDrawnAndHitWhereItShows) {
    FakeClipLibrary library;
    // Right of the middle, so its mirror image stands left of it.
    library.add("idle", {testing::fake_body_image(QRect(400, 50, 100, 200))});
    PetSprite sprite(&library, QPointF(0, 0), motion::Facing::Right, 1.0);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    library.clip("idle")->show_frame(0);
    const QImage painted = paint_into(sprite, {700, 400});
    EXPECT_LT(sprite.pixmap().width(), 640);
    for (const QPoint at : {QPoint(190, 150), QPoint(450, 150), QPoint(141, 60), QPoint(238, 248),
                            QPoint(139, 150), QPoint(241, 150)}) {
        const bool inside = QRect(140, 50, 100, 200).contains(at);
        EXPECT_EQ(qAlpha(painted.pixel(at)), inside ? 255 : 0) << at.x() << "," << at.y();
        EXPECT_EQ(sprite.alpha_at(QPointF(at)), inside ? 255 : 0) << at.x() << "," << at.y();
    }
}

TEST(PetSpriteFrames, PetsOfOneSizeShareTheScaledFramesOfASequenceThatRepeats) {
    // Two pets, each with its own library, playing the same decoded frames
    // of a frame sequence, as the process's frame table hands them out.
    const QImage left_quarter = testing::fake_body_image(QRect(0, 0, 160, 360));
    const QImage next_frame = testing::fake_body_image(QRect(0, 0, 170, 360));
    FakeClipLibrary first_library;
    FakeClipLibrary second_library;
    first_library.add("idle", {left_quarter, next_frame});
    second_library.add("idle", {left_quarter, next_frame});
    first_library.clip("idle")->set_frame_sequence(true);
    second_library.clip("idle")->set_frame_sequence(true);
    PetSprite first(&first_library, QPointF(0, 0), motion::Facing::Left, 0.72);
    PetSprite second(&second_library, QPointF(300, 0), motion::Facing::Left, 0.72);
    ASSERT_TRUE(first.bind_clip("idle"));
    ASSERT_TRUE(second.bind_clip("idle"));
    first_library.clip("idle")->show_frame(0);
    second_library.clip("idle")->show_frame(0);
    paint_into(first, {700, 400});
    // The second pet's clip need not decode the frame at all: its scaled
    // form is kept, and the pet paints it without asking for the image.
    EXPECT_EQ(second_library.clip("idle")->kept_elsewhere(0), std::optional<bool>(true));
    const int reads = second_library.clip("idle")->image_reads;
    paint_into(second, {700, 400});
    ASSERT_FALSE(first.pixmap().isNull());
    EXPECT_EQ(first.pixmap().cacheKey(), second.pixmap().cacheKey());
    EXPECT_EQ(second_library.clip("idle")->image_reads, reads);

    // Facing the other way mirrors as it draws: the same scaled frame, and
    // the icon of what is shown is mirrored as it must be.
    second.set_facing(motion::Facing::Right);
    paint_into(second, {700, 400});
    EXPECT_EQ(first.pixmap().cacheKey(), second.pixmap().cacheKey());
    EXPECT_EQ(second_library.clip("idle")->image_reads, reads);
    const QImage shown = second.shown_pixmap().toImage();
    EXPECT_EQ(qAlpha(shown.pixel(shown.width() - 5, shown.height() / 2)), 255);
    EXPECT_EQ(qAlpha(shown.pixel(5, shown.height() / 2)), 0);
    second.set_facing(motion::Facing::Left);

    // A frame not yet shown at this size is decoded; a pet that lets its
    // clip go no longer answers for it.
    EXPECT_EQ(second_library.clip("idle")->kept_elsewhere(1), std::optional<bool>(false));
    second.close();
    EXPECT_EQ(second_library.clip("idle")->kept_elsewhere(0), std::nullopt);
}

TEST(PetSpriteFrames, FramesMadeForTheScreenLiveInTheOneFrameCacheAndThePixmapSharesThem) {
    FakeClipLibrary library;
    const std::vector<QImage> frames{testing::fake_body_image(),
                                     testing::fake_body_image(QRect(0, 0, 100, 100))};
    library.add("idle", frames);
    FakeClip* clip = library.clip("idle");
    clip->set_frame_sequence(true);
    PetSprite sprite(&library, QPointF(0, 0), motion::Facing::Left, 0.5);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    const QSize size = sprite.physical_size();
    const auto key_of = [&](std::size_t index) {
        return media::KeptFrameKey{QString::number(frames[index].cacheKey()).toStdString(), size,
                                   1.0};
    };

    // What the clip decoded at the pet's size is what the pet shows: it is
    // neither read from the clip nor scaled again.
    clip->show_frame(0);
    QImage decoded(size, QImage::Format_ARGB32_Premultiplied);
    decoded.fill(QColor(0, 0, 255));
    media::keep_frame(key_of(0), decoded);
    const int reads = clip->image_reads;
    paint_into(sprite, {700, 400});
    EXPECT_EQ(clip->image_reads, reads);
    EXPECT_EQ(sprite.pixmap().toImage().constBits(), decoded.constBits());

    // A frame the pet scales itself is kept in the same cache, cut to its
    // visible box, and its pixmap is made over the kept pixels, not a copy
    // of them.
    clip->show_frame(1);
    paint_into(sprite, {700, 400});
    const std::optional<media::VisibleFrame> kept = media::kept_visible_frame(key_of(1));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->canvas, size);
    EXPECT_EQ(kept->offset, QPoint(0, 0));
    EXPECT_EQ(kept->image.size(), QSize(50, 50));  // the 100 px body at half size
    EXPECT_EQ(sprite.pixmap().toImage().constBits(), kept->image.constBits());
    EXPECT_EQ(media::kept_frame(key_of(1))->size(), size);
}

TEST(PetSpriteFrames, PressHitsOnlyWhereAlphaReachesSixteen) {
    FakeClipLibrary library;
    QImage frame = testing::fake_body_image(QRect(100, 100, 50, 50), QColor(0, 0, 255, 15));
    {
        QPainter painter(&frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(300, 100, 50, 50), QColor(0, 0, 255, 16));
    }
    library.add("idle", {frame});
    PetSprite sprite(&library, QPointF(40, 20), motion::Facing::Left, 1.0);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    EXPECT_FALSE(sprite.hits(QPointF(40 + 320, 20 + 120)));  // no frame yet
    library.clip("idle")->show_frame(0);
    paint_into(sprite, {800, 500});

    EXPECT_EQ(sprite.alpha_at(QPointF(120, 120)), 15);
    EXPECT_FALSE(sprite.hits(QPointF(40 + 120, 20 + 120)));
    EXPECT_EQ(sprite.alpha_at(QPointF(320, 120)), 16);
    EXPECT_TRUE(sprite.hits(QPointF(40 + 320.9, 20 + 120.9)));
    EXPECT_FALSE(sprite.hits(QPointF(40 + 10, 20 + 10)));  // transparent margin
    EXPECT_EQ(sprite.alpha_at(QPointF(-1, 120)), 0);
    EXPECT_EQ(sprite.alpha_at(QPointF(640, 120)), 0);
    sprite.set_visible(false);
    EXPECT_FALSE(sprite.hits(QPointF(40 + 320, 20 + 120)));
}

TEST(PetSpriteFrames, TiltedLimbOutsideRectIsHit) {
    FakeClipLibrary library;
    // A limb along the top edge, right half.
    library.add("idle", {testing::fake_body_image(QRect(560, 0, 80, 20))});
    // Off the left edge, where rect()'s centre is not the canvas centre
    // moved by rect()'s corner (integer halving truncates toward zero).
    PetSprite sprite(&library, QPointF(-401, 300), motion::Facing::Left, 1.0);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    library.clip("idle")->show_frame(0);
    sprite.set_probe_pose(-45.0, 0.5);  // counter-clockwise: the right end rises
    const QImage image = paint_into(sprite, {800, 600});
    // Look for a painted limb pixel above rect(): it must be hittable.
    const QRect r = sprite.rect();
    int found = 0;
    for (int y = 0; y < r.top(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++found;
                EXPECT_TRUE(sprite.hits(QPointF(x + 0.5, y + 0.5))) << x << "," << y;
            }
        }
    }
    EXPECT_GT(found, 0);
}

TEST(PetSpriteClip, BindStopsAndDisconnectsTheOldClip) {
    FakeClipLibrary library;
    FakeClip* idle = library.add("idle", {testing::fake_body_image()});
    FakeClip* walk = library.add("walk", {testing::fake_body_image()});
    PetSprite sprite(&library);
    int ends = 0;
    int owner = 0;
    sprite.set_clip_finished_hook([&](PetSprite&) { ++ends; }, &owner);
    sprite.set_playback_speed(1.5);
    sprite.set_ffmpeg_recycle_minutes(3);

    ASSERT_TRUE(sprite.bind_clip("idle"));
    EXPECT_EQ(library.lookups.back(), std::make_pair(std::string("idle"), true));
    EXPECT_EQ(idle->speeds.back(), 1.5);
    EXPECT_EQ(idle->recycle_minutes, 3.0);
    EXPECT_EQ(idle->starts, 1);
    idle->finish();
    EXPECT_EQ(ends, 1);

    ASSERT_TRUE(sprite.bind_clip("walk"));
    EXPECT_EQ(idle->stops, 1);
    idle->finish();  // a stale end of the old clip
    EXPECT_EQ(ends, 1);
    walk->finish();
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(sprite.clip_finished_owner(), &owner);

    ASSERT_TRUE(sprite.bind_clip("walk"));  // the same name plays again
    EXPECT_EQ(walk->stops, 1);
    EXPECT_EQ(walk->starts, 2);
}

TEST(PetSpriteClip, MissingNameKeepsTheLastFrameAndRefusedStartKeepsTheClip) {
    FakeClipLibrary library;
    FakeClip* idle = library.add("idle", {testing::fake_body_image(QRect(0, 0, 640, 360))});
    PetSprite sprite(&library, QPointF(0, 0), motion::Facing::Left, 1.0);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    idle->show_frame(0);
    paint_into(sprite, {700, 400});

    EXPECT_FALSE(sprite.bind_clip("gone"));
    EXPECT_EQ(sprite.clip(), nullptr);
    EXPECT_EQ(sprite.clip_name(), std::string());
    EXPECT_EQ(idle->stops, 1);
    EXPECT_FALSE(paint_into(sprite, {700, 400}).isNull());
    EXPECT_FALSE(sprite.pixmap().isNull());
    EXPECT_TRUE(sprite.hits(QPointF(100, 100)));
    EXPECT_FALSE(sprite.restart_clip());

    idle->set_start_result(false);
    EXPECT_FALSE(sprite.bind_clip("idle"));
    EXPECT_EQ(sprite.clip(), idle);
    EXPECT_FALSE(sprite.hits(QPointF(100, 100)));  // a bind clears the hit image
    EXPECT_FALSE(sprite.restart_clip());
    EXPECT_EQ(idle->jumps.back(), 0);
}

TEST(PetSpriteClip, PauseIsIdempotentAndSurvivesRebinds) {
    FakeClipLibrary library;
    FakeClip* idle = library.add("idle", {testing::fake_body_image()});
    FakeClip* walk = library.add("walk", {testing::fake_body_image()});
    PetSprite sprite(&library);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    sprite.pause_clip();
    sprite.pause_clip();
    EXPECT_EQ(idle->pauses, 1);
    EXPECT_TRUE(idle->paused);
    ASSERT_TRUE(sprite.bind_clip("walk"));
    EXPECT_TRUE(walk->paused);  // a hidden pet's new clip stays held
    sprite.resume_clip();
    EXPECT_FALSE(walk->paused);
    ASSERT_TRUE(sprite.restart_clip());
    EXPECT_FALSE(walk->paused);
}

TEST(PetSpriteClip, FrameArrivalRepaintsAtOnceAndFrameSequencesLoadFrameZero) {
    FakeClipLibrary library;
    FakeClip* idle = library.add("idle", {testing::fake_body_image(), testing::fake_body_image()});
    idle->set_frame_sequence(true);
    PetSprite sprite(&library, QPointF(10, 10), motion::Facing::Left, 0.5);
    RecordingSpriteHost host;
    host.attach(sprite);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    EXPECT_EQ(idle->jumps, std::vector<int>{0});
    paint_into(sprite, {400, 300});
    EXPECT_FALSE(sprite.pixmap().isNull());  // before any frameChanged
    EXPECT_TRUE(sprite.advance(0.016));      // the bind
    EXPECT_FALSE(sprite.advance(0.016));

    // Frame 0 again, as the started sequence announces it: already on
    // screen, so nothing is reported, now or at the next tick.
    idle->show_frame(0);
    EXPECT_TRUE(host.dirty.empty());
    EXPECT_FALSE(sprite.advance(0.016));

    idle->show_frame(1);
    ASSERT_EQ(host.dirty.size(), 1u);
    EXPECT_EQ(host.dirty[0].old_bounds, sprite.paint_bounds());
    EXPECT_EQ(host.dirty[0].new_bounds, sprite.paint_bounds());
    // Reported once: the next tick must not paint the same frame again.
    EXPECT_FALSE(sprite.advance(0.016));

    sprite.close();
    idle->show_frame(1);
    EXPECT_EQ(host.dirty.size(), 1u);
    EXPECT_EQ(sprite.clip(), nullptr);
    EXPECT_TRUE(sprite.pixmap().isNull());
}

TEST(PetSpriteClip, RepeatedFrameIndexReportsNothingUntilARebuildIsDue) {
    FakeClipLibrary library;
    FakeClip* idle = library.add("idle", {testing::fake_body_image(), testing::fake_body_image()});
    PetSprite sprite(&library, QPointF(10, 10), motion::Facing::Left, 0.5);
    RecordingSpriteHost host;
    host.attach(sprite);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    idle->show_frame(0);
    paint_into(sprite, {400, 300});
    sprite.advance(0.016);
    host.dirty.clear();

    for (int i = 0; i < 5; ++i) {
        idle->show_frame(0);  // a held frame, announced again
    }
    EXPECT_TRUE(host.dirty.empty());
    EXPECT_FALSE(sprite.advance(0.016));

    // A restart may bring the same frame number with other pixels: it is
    // drawn again.
    ASSERT_TRUE(sprite.restart_clip());
    idle->show_frame(0);
    EXPECT_EQ(host.dirty.size(), 1u);
    EXPECT_TRUE(sprite.advance(0.016));
}

TEST(PetSpriteClip, FirstPaintAfterBindShowsTheCachedFirstFrame) {
    QTemporaryDir dir;
    const QString file = dir.filePath("idle.webm");
    {
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("webm");
    }
    const QRect body(220, 90, 200, 240);
    media::SharedFirstFrames::instance().share_first_frame(
        file.toStdString(), testing::fake_body_image(body, QColor(0, 0, 255)));
    FakeClipLibrary library;
    // No frame of its own yet: its decoder has not delivered any.
    FakeClip* idle = library.add("idle", {testing::fake_body_image(body, QColor(255, 0, 0))});
    idle->set_path(file);
    PetSprite sprite(&library, QPointF(0, 0), motion::Facing::Left, 1.0);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    const QPoint inside = body.center();

    QImage shot = paint_into(sprite, {640, 360});
    EXPECT_EQ(shot.pixelColor(inside), QColor(0, 0, 255));
    EXPECT_GE(sprite.alpha_at(inside), ALPHA_HIT_THRESHOLD);
    EXPECT_EQ(idle->starts, 1);

    // The decoder's own frame replaces it, although it has the same index.
    idle->show_frame(0);
    shot = paint_into(sprite, {640, 360});
    EXPECT_EQ(shot.pixelColor(inside), QColor(255, 0, 0));

    // Without a cached frame the previous frame stays until the first one.
    FakeClip* other = library.add("other", {testing::fake_body_image(body, QColor(0, 255, 0))});
    ASSERT_TRUE(sprite.bind_clip("other"));
    shot = paint_into(sprite, {640, 360});
    EXPECT_EQ(shot.pixelColor(inside), QColor(255, 0, 0));
    other->show_frame(0);
    shot = paint_into(sprite, {640, 360});
    EXPECT_EQ(shot.pixelColor(inside), QColor(0, 255, 0));
}

TEST(PetSpriteClip, FlightSpeedWritesOnlyRealChanges) {
    FakeClipLibrary library;
    FakeClip* idle = library.add("idle", {testing::fake_body_image()});
    PetSprite sprite(&library);
    sprite.set_playback_speed(1.0);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    const std::size_t writes = idle->speeds.size();
    sprite.set_flight_anim_speed(1.04);
    EXPECT_EQ(idle->speeds.size(), writes);
    sprite.set_flight_anim_speed(1.5);
    EXPECT_EQ(idle->speeds.back(), 1.5);
    sprite.reset_playback_speed();
    EXPECT_EQ(idle->speeds.back(), 1.0);
}

TEST(PetSpriteClip, ClipDestroyedWhileBoundIsForgotten) {
    FakeClipLibrary library;
    FakeClip* idle = library.add("idle", {testing::fake_body_image()});
    library.add("walk", {testing::fake_body_image()});
    PetSprite sprite(&library);
    ASSERT_TRUE(sprite.bind_clip("idle"));
    delete idle;
    EXPECT_EQ(sprite.clip(), nullptr);
    EXPECT_FALSE(sprite.restart_clip());
    sprite.pause_clip();
    paint_into(sprite, {100, 100});
    EXPECT_TRUE(sprite.bind_clip("walk"));
}

}  // namespace
}  // namespace pet::sprite
