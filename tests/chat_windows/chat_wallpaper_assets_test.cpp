// The nine wallpapers the program ships: each theme's file resolves through
// the program's assets, is a light picture (a dark one for the dark theme)
// and stays small. A sheet of each behind a translucent card is left in the
// test artifacts for a person to look at.
#include <filesystem>

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include "pet/base/json_dialect.h"
#include "pet/base/program_assets.h"
#include "pet/chat_windows/chat_background.h"
#include "pet/chat_windows/modern_chat_wallpaper.h"
#include "tests/support/virtual_desktop.h"

namespace pet::chat_windows {
namespace {

using pet::json::Json;

double mean_luma(const QImage& image) {
    const QImage small = image.scaled(64, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QColor c = small.pixelColor(x, y);
            sum += 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
        }
    }
    return sum / (small.width() * small.height());
}

// The modern window's panel over a wallpaper: the card at the configured
// opacity's alpha, as the overlay rules give it.
void draw_card(QPainter& painter, const QRect& panel, int alpha) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 1));
    painter.setBrush(QColor(255, 255, 255, alpha));
    painter.drawRoundedRect(QRectF(panel.adjusted(60, 120, -60, -160)), 12, 12);
    painter.setPen(Qt::black);
    painter.drawText(panel.adjusted(80, 140, -80, -180), Qt::TextWordWrap,
                     QStringLiteral("有什么可以帮你的吗？\n和桌宠开始一段新的对话"));
}

TEST(ChatWallpaperAssets, EveryThemeShipsASmallPictureOfItsLightness) {
    const std::filesystem::path folder = pet::program_assets_dir() / "chat";
    const QSize panel(946, 686);  // the inner panel of a 960×700 window
    QImage sheet(panel.width() * 3, panel.height() * 3, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    int index = 0;
    for (const ChatTheme& theme : chat_themes()) {
        const std::string value = "builtin:" + std::string(theme.id);
        SCOPED_TRACE(value);
        const std::filesystem::path file = folder / std::string(theme.file);
        ASSERT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_LT(std::filesystem::file_size(file), 400u * 1024u);
        const QPixmap picture = resolve_bg_pixmap(value);
        ASSERT_FALSE(picture.isNull());
        EXPECT_GE(picture.width(), 1280);
        EXPECT_EQ(picture.width() * 9, picture.height() * 16);
        const double luma = mean_luma(picture.toImage());
        if (theme.dark) {
            EXPECT_LT(luma, 80.0);
        } else {
            EXPECT_GT(luma, 170.0);
        }

        // Through the configuration as the window reads it.
        modern::ChatWallpaper wallpaper;
        wallpaper.resolve([&](std::string_view key, const Json& fallback) {
            return key == "modern_chat_background" ? Json(" " + value + " ") : fallback;
        });
        ASSERT_TRUE(wallpaper.shown());
        EXPECT_EQ(wallpaper.accent("#3994ff").toStdString(), theme.accent);
        QPainter painter(&sheet);
        const QRect cell(QPoint((index % 3) * panel.width(), (index / 3) * panel.height()), panel);
        painter.setClipRect(cell);
        wallpaper.paint(painter, cell.adjusted(8, 8, -8, -8), Json::object());
        draw_card(painter, cell, modern_card_alpha(84));
        painter.end();
        ++index;
    }
    EXPECT_TRUE(sheet.save(QString::fromStdString(
        pet::testing::artifact_path("chat-wallpapers-with-card.png").string())));
}

}  // namespace
}  // namespace pet::chat_windows
