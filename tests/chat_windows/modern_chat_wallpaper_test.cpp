#include "pet/chat_windows/modern_chat_wallpaper.h"

#include <map>
#include <string>

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include "pet/base/json_dialect.h"

namespace pet::chat_windows::modern {
namespace {

using pet::json::Json;

SettingReader reader_of(const Json& settings) {
    return [settings](std::string_view key, const Json& fallback) {
        const auto found = settings.find(std::string(key));
        return found == settings.end() ? fallback : *found;
    };
}

QPixmap plain_picture(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return QPixmap::fromImage(image);
}

QImage paint_into(ChatWallpaper& wallpaper, QSize size, const Json& crops = Json::object()) {
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    wallpaper.paint(painter, QRect(QPoint(0, 0), size), crops);
    painter.end();
    return canvas;
}

TEST(ModernChatWallpaper, BuiltinThemeBringsItsAccentAndTheCardOpacity) {
    ChatWallpaper wallpaper;
    wallpaper.resolve(" builtin:cyber-night ", plain_picture({64, 36}, Qt::black), 100,
                      FillMode::Cover);
    ASSERT_TRUE(wallpaper.shown());
    EXPECT_EQ(wallpaper.accent("#123456"), "#00e5ff");
    const QString overlay =
        wallpaper.style_overlay("#123456", reader_of(Json{{"modern_chat_card_opacity", 50}}));
    EXPECT_TRUE(overlay.contains("rgba(255, 255, 255, 128)"));
    EXPECT_TRUE(overlay.contains("#00e5ff"));
    EXPECT_TRUE(wallpaper.style_overlay("#123456", reader_of(Json::object()))
                    .contains("rgba(255, 255, 255, 214)"));

    // A custom picture keeps the character's accent; no picture means no
    // wallpaper at all, even for a known theme whose file is missing.
    wallpaper.resolve("/pictures/sea.png", plain_picture({64, 36}, Qt::black), 100,
                      FillMode::Cover);
    EXPECT_EQ(wallpaper.accent("#123456"), "#123456");
    wallpaper.resolve("builtin:harbor", QPixmap(), 100, FillMode::Cover);
    EXPECT_FALSE(wallpaper.shown());
    EXPECT_EQ(wallpaper.accent("#123456"), "#123456");
    EXPECT_TRUE(wallpaper.style_overlay("#123456", reader_of(Json::object())).isEmpty());
}

TEST(ModernChatWallpaper, ScaledCopyIsMadeOncePerTargetSize) {
    ChatWallpaper wallpaper;
    wallpaper.resolve("/pictures/red.png", plain_picture({320, 180}, Qt::red), 100,
                      FillMode::Cover);
    paint_into(wallpaper, {200, 100});
    paint_into(wallpaper, {200, 100});
    EXPECT_EQ(wallpaper.scale_count(), 1);
    paint_into(wallpaper, {210, 100});
    EXPECT_EQ(wallpaper.scale_count(), 2);
    // The style step resolves again and drops the copy.
    wallpaper.resolve("/pictures/red.png", plain_picture({320, 180}, Qt::red), 100,
                      FillMode::Cover);
    paint_into(wallpaper, {210, 100});
    EXPECT_EQ(wallpaper.scale_count(), 3);
}

TEST(ModernChatWallpaper, PaintsInsideRoundedCornersWithOpacityAndScrim) {
    ChatWallpaper wallpaper;
    wallpaper.resolve("/pictures/red.png", plain_picture({320, 180}, Qt::red), 100,
                      FillMode::Cover);
    QImage shot = paint_into(wallpaper, {200, 100});
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(0, 0).alpha(), 0);  // outside the rounded corner

    // Half opacity over the white fill.
    wallpaper.resolve("/pictures/red.png", plain_picture({320, 180}, Qt::red), 50, FillMode::Cover);
    shot = paint_into(wallpaper, {200, 100});
    EXPECT_NEAR(shot.pixelColor(100, 50).green(), 127, 2);

    // A built-in theme lays its scrim over the picture.
    wallpaper.resolve("builtin:cyber-night", plain_picture({320, 180}, Qt::white), 100,
                      FillMode::Cover);
    shot = paint_into(wallpaper, {200, 100});
    const QColor scrimmed = shot.pixelColor(100, 50);
    EXPECT_LT(scrimmed.red(), 255);
    EXPECT_NEAR(scrimmed.red(), 255 - (255 - 10) * 110 / 255, 2);

    // No wallpaper paints nothing.
    wallpaper.resolve("", plain_picture({320, 180}, Qt::red), 100, FillMode::Cover);
    EXPECT_EQ(paint_into(wallpaper, {200, 100}).pixelColor(100, 50).alpha(), 0);
}

TEST(ModernChatWallpaper, UsersCropDecidesWhichPartShows) {
    // Left half red, right half blue; the target shows a third of the width.
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QPainter(&picture).fillRect(150, 0, 150, 100, Qt::blue);
    ChatWallpaper wallpaper;
    wallpaper.resolve("/pictures/halves.png", QPixmap::fromImage(picture), 100, FillMode::Cover);
    const Json crops = pet::json::parse(R"({"/pictures/halves.png": [0.7, 0.0, 0.2, 1.0]})");
    EXPECT_EQ(paint_into(wallpaper, {100, 100}, crops).pixelColor(50, 50), QColor(Qt::blue));
    const Json other = pet::json::parse(R"({"/pictures/halves.png": [0.05, 0.0, 0.2, 1.0]})");
    EXPECT_EQ(paint_into(wallpaper, {100, 100}, other).pixelColor(50, 50), QColor(Qt::red));
}

}  // namespace
}  // namespace pet::chat_windows::modern
