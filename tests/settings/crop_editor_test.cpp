// The wallpaper crop editor: the box rule, the canvas's drag and wheel
// stops, and the dialog's opening box and answers.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include "pet/settings/crop_canvas.h"
#include "pet/settings/crop_dialog.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/virtual_desktop.h"

namespace pet::settings {
namespace {

constexpr double MODERN_ASPECT = 960.0 / 700.0;
constexpr double WIDE = 1920.0 / 1080.0;

void expect_box(const CropBox& box, const CropBox& want) {
    EXPECT_NEAR(box.x, want.x, 1e-9);
    EXPECT_NEAR(box.y, want.y, 1e-9);
    EXPECT_NEAR(box.w, want.w, 1e-9);
    EXPECT_NEAR(box.h, want.h, 1e-9);
}

void expect_inside(const CropBox& box) {
    EXPECT_GE(box.x, 0.0);
    EXPECT_GE(box.y, 0.0);
    EXPECT_LE(box.x + box.w, 1.0 + 1e-12);
    EXPECT_LE(box.y + box.h, 1.0 + 1e-12);
}

QPixmap picture(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(QColor("#6b8fd4"));
    QPainter painter(&pixmap);
    painter.setBrush(QColor("#f2c14e"));
    painter.drawEllipse(QRect(width * 2 / 5, height / 4, width / 5, height / 2));
    return pixmap;
}

TEST(ClampBox, HoldsTheBoxToTheImageWithTheWindowsProportions) {
    struct Case {
        const char* name;
        double x, y, w, art, aspect;
        CropBox want;
    };
    const double classic_w = VIEW_ASPECT / WIDE;  // the full height of a wide image
    const Case cases[] = {
        {"wide image, narrow window: the full height",
         0.5,
         0.2,
         0.9,
         WIDE,
         VIEW_ASPECT,
         {0.5, 0.0, classic_w, 1.0}},
        {"too small a box grows to MIN_COVER", 0.0, 0.0, 0.01, 1.0, 1.0, {0.0, 0.0, 0.12, 0.12}},
        {"very wide image: full height forces a width below MIN_COVER",
         0.0,
         0.0,
         0.12,
         10.0,
         VIEW_ASPECT,
         {0.0, 0.0, VIEW_ASPECT / 10.0, 1.0}},
        {"no aspect means the classic one",
         0.0,
         0.0,
         0.2,
         1.0,
         0.0,
         {0.0, 0.0, 0.2, 0.2 / VIEW_ASPECT}},
        {"pushed back inside at the far edges", 0.95, 0.95, 0.5, 1.0, 1.0, {0.5, 0.5, 0.5, 0.5}},
        {"pushed back inside at the near edges", -0.3, -0.1, 0.5, 1.0, 1.0, {0.0, 0.0, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_box(clamp_box(c.x, c.y, c.w, c.art, c.aspect), c.want);
    }
}

TEST(CropDialog, OpeningBoxOfAWideImageSpansTheFullHeightInTheMiddle) {
    const CropBox box = initial_crop_box(std::nullopt, WIDE);
    EXPECT_NEAR(box.w, 0.5512820512820513 / 1.7777777777777777, 1e-12);
    EXPECT_NEAR(box.w, 0.31, 0.001);
    EXPECT_NEAR(box.x, 0.345, 0.001);
    EXPECT_DOUBLE_EQ(box.h, 1.0);
    EXPECT_DOUBLE_EQ(box.y, 0.0);
    // A tall image is framed at 0.9 of its width.
    const CropBox tall = initial_crop_box(std::nullopt, 0.25);
    EXPECT_NEAR(tall.w, 0.9, 1e-12);
    EXPECT_NEAR(tall.x, 0.05, 1e-12);
    expect_inside(tall);
}

TEST(CropDialog, BoxOfTheModernStyleOpenedForTheClassicKeepsItsWidthAndGrowsTaller) {
    // Stored under the modern aspect: h = 0.3 × 1.78 / 1.37.
    const CropBox stored = clamp_box(0.6, 0.5, 0.3, WIDE, MODERN_ASPECT);
    CropDialog dialog(picture(1920, 1080), stored, nullptr, QStringLiteral("zu牌小手机"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("裁切聊天背景（zu牌小手机）"));
    const CropBox box = dialog.result_box().second;
    EXPECT_DOUBLE_EQ(box.x, 0.6);
    EXPECT_NEAR(box.w, 0.3, 1e-12);
    EXPECT_NEAR(box.h, 0.3 * WIDE / VIEW_ASPECT, 1e-12);
    EXPECT_GT(box.h, stored.h);
    EXPECT_NEAR(box.y, 1.0 - box.h, 1e-12);  // pushed up to stay inside
    EXPECT_EQ(CropDialog(picture(10, 10)).windowTitle(), QStringLiteral("裁切聊天背景"));
}

TEST(CropDialog, ResetAnswersTogetherWithTheCurrentBoxAndCancelRejects) {
    CropDialog reset(picture(1920, 1080), CropBox{0.1, 0.0, 0.3, 1.0});
    reset.reset_button()->click();
    EXPECT_EQ(reset.result(), QDialog::Accepted);
    EXPECT_TRUE(reset.result_box().first);
    EXPECT_NEAR(reset.result_box().second.x, 0.1, 1e-12);

    CropDialog cancel(picture(1920, 1080));
    cancel.cancel_button()->click();
    EXPECT_EQ(cancel.result(), QDialog::Rejected);
    EXPECT_FALSE(cancel.result_box().first);
}

TEST(CropDialog, AnImageWithoutSizeOffersNothingToCrop) {
    CropDialog dialog{QPixmap()};
    EXPECT_FALSE(dialog.save_button()->isEnabled());
    EXPECT_TRUE(dialog.reset_button()->isEnabled());
    dialog.resize(400, 600);
    dialog.show();
    QTest::mousePress(dialog.canvas(), Qt::LeftButton, {}, dialog.canvas()->rect().center());
    QTest::mouseMove(dialog.canvas(), dialog.canvas()->rect().center() + QPoint(40, 40));
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dialog.canvas(), &wheel);
    test::render(dialog);
    const CropBox box = dialog.result_box().second;
    EXPECT_EQ(box.w, 0.0);
    EXPECT_EQ(box.x, 0.0);
}

class CropCanvasTest : public ::testing::Test {
  protected:
    // A 400 × 300 image on a 400 × 600 canvas: shown 400 × 300 at (0, 150).
    CropCanvasTest() : canvas_(picture(400, 300), CropBox{0.3, 0.1, 0.3, 0.4}, nullptr, 1.0) {
        canvas_.resize(400, 600);
        canvas_.show();
    }

    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(&canvas_, button, {}, from);
        QTest::mouseMove(&canvas_, to);
        QTest::mouseRelease(&canvas_, button, {}, to);
    }

    void wheel(int delta_y, int delta_x = 0) {
        const QPointF at = canvas_.box_rect().center();
        QWheelEvent event(at, canvas_.mapToGlobal(at), {}, QPoint(delta_x, delta_y), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&canvas_, &event);
        EXPECT_TRUE(event.isAccepted());
    }

    QPoint inside() const { return canvas_.box_rect().center().toPoint(); }

    CropCanvas canvas_;
};

TEST_F(CropCanvasTest, DragMovesTheBoxByTheImagesFractionAndStopsAtTheEdges) {
    EXPECT_EQ(canvas_.display_rect(), QRectF(0, 150, 400, 300));
    drag(inside(), inside() + QPoint(40, 30));
    expect_box(canvas_.box(), {0.4, 0.2, 0.3, 0.4});

    drag(inside(), inside() + QPoint(2000, 2000));
    expect_box(canvas_.box(), {0.7, 0.6, 0.3, 0.4});
    drag(inside(), inside() - QPoint(2000, 2000));
    expect_box(canvas_.box(), {0.0, 0.0, 0.3, 0.4});
}

TEST_F(CropCanvasTest, PressOutsideTheBoxOrWithTheRightButtonMovesNothing) {
    drag(QPoint(390, 440), QPoint(200, 300));
    drag(inside(), inside() + QPoint(40, 30), Qt::RightButton);
    expect_box(canvas_.box(), {0.3, 0.1, 0.3, 0.4});
    // A move after the release drags nothing either.
    QTest::mouseMove(&canvas_, inside() + QPoint(50, 0));
    expect_box(canvas_.box(), {0.3, 0.1, 0.3, 0.4});
}

TEST_F(CropCanvasTest, WheelZoomsAroundTheCentreAndStopsAtTheLimits) {
    wheel(-120);  // grows by 1.1 around (0.45, 0.3)
    expect_box(canvas_.box(), {0.45 - 0.165, 0.3 - 0.22, 0.33, 0.44});
    wheel(120);  // and back
    expect_box(canvas_.box(), {0.3, 0.1, 0.3, 0.4});
    wheel(0, 120);  // horizontal only: shrinks
    EXPECT_NEAR(canvas_.box().w, 0.3 / 1.1, 1e-12);

    for (int i = 0; i < 40; ++i) {
        wheel(120);
    }
    EXPECT_NEAR(canvas_.box().w, MIN_COVER, 1e-12);
    for (int i = 0; i < 40; ++i) {
        wheel(-120);
        expect_inside(canvas_.box());
    }
    // Square window on a 4:3 image: the full height comes first.
    expect_box(canvas_.box(), {canvas_.box().x, 0.0, 0.75, 1.0});
}

TEST(CropDialogPicture, ShowsTheImageWithTheBox) {
    CropDialog dialog(picture(1920, 1080), std::nullopt, nullptr, QStringLiteral("zu牌小手机"));
    dialog.resize(420, 600);
    dialog.show();
    EXPECT_TRUE(test::render(dialog).save(
        QString::fromStdString(pet::testing::artifact_path("settings-crop-dialog.png").string())));
}

}  // namespace
}  // namespace pet::settings
