#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "pet/media/decoded_frames.h"

namespace pet::media {
namespace {

QImage canvas_with(const QRect& body, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image(640, 360, format);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(body, QColor(200, 40, 40, 255));
    return image;
}

TEST(VisibleFrames, AFrameIsKeptCutToItsVisibleBoxAndComesBackWhole) {
    struct Case {
        const char* name;
        QImage frame;
        QRect kept;   // the part kept, in the frame
        bool shared;  // the frame's own pixels, no copy
    };
    QImage no_alpha(640, 360, QImage::Format_RGB32);
    no_alpha.fill(Qt::blue);
    const Case cases[] = {
        {"a body in the middle", canvas_with(QRect(220, 90, 200, 240)), QRect(220, 90, 200, 240),
         false},
        {"a body over most of it", canvas_with(QRect(0, 0, 600, 360)), QRect(0, 0, 640, 360), true},
        {"nothing visible", canvas_with(QRect()), QRect(0, 0, 1, 1), false},
        {"no alpha at all", no_alpha, QRect(0, 0, 640, 360), true},
    };
    for (const Case& c : cases) {
        const VisibleFrame visible = visible_part(c.frame);
        EXPECT_EQ(visible.canvas, c.frame.size()) << c.name;
        EXPECT_EQ(QRect(visible.offset, visible.image.size()), c.kept) << c.name;
        EXPECT_EQ(visible.image.constBits() == c.frame.constBits(), c.shared) << c.name;
        EXPECT_EQ(whole_frame(visible), c.frame) << c.name;
    }
}

TEST(VisibleFrames, TheCacheKeepsThePartAndCountsOnlyItsBytes) {
    const KeptFrameKey key{"frames/f_0001.webp", QSize(640, 360), 1.0};
    const QImage frame = canvas_with(QRect(220, 90, 200, 240));
    const long long before = kept_frame_bytes();
    keep_frame(key, frame);
    EXPECT_EQ(kept_frame_bytes() - before, 200 * 240 * 4);
    const std::optional<VisibleFrame> part = kept_visible_frame(key);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->offset, QPoint(220, 90));
    EXPECT_EQ(kept_frame(key), frame);
}

}  // namespace
}  // namespace pet::media
