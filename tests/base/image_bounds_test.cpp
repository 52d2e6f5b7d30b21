// The visible box decides which pixels of a frame are decoded at all: one
// pixel too few and a sliver of the character is cut off.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <optional>
#include <vector>

#include "pet/base/image_bounds.h"

namespace pet {
namespace {

TEST(ImageBounds, TheBoxHoldsEveryPixelWithAlphaInEveryFormat) {
    struct Case {
        const char* name;
        QImage::Format format;
        std::vector<QPoint> visible;
        std::optional<QRect> box;
    };
    const std::vector<Case> cases = {
        {"nothing visible", QImage::Format_ARGB32_Premultiplied, {}, std::nullopt},
        {"one pixel", QImage::Format_ARGB32_Premultiplied, {{7, 3}}, QRect(7, 3, 1, 1)},
        {"the corners", QImage::Format_ARGB32, {{0, 0}, {39, 19}}, QRect(0, 0, 40, 20)},
        // The widest row is neither the first nor the last.
        {"a wide middle row",
         QImage::Format_ARGB32_Premultiplied,
         {{10, 2}, {3, 9}, {30, 9}, {12, 15}},
         QRect(QPoint(3, 2), QPoint(30, 15))},
        {"another format", QImage::Format_RGBA8888, {{5, 5}, {6, 17}}, QRect(5, 5, 2, 13)},
    };
    for (const Case& c : cases) {
        QImage image(40, 20, c.format);
        image.fill(Qt::transparent);
        for (const QPoint& p : c.visible) {
            image.setPixelColor(p, QColor(200, 10, 10, 1));  // the faintest alpha counts
        }
        EXPECT_EQ(opaque_pixel_box(image), c.box) << c.name;
    }
    // A picture without alpha is visible everywhere.
    QImage opaque(8, 4, QImage::Format_RGB32);
    opaque.fill(Qt::black);
    EXPECT_EQ(opaque_pixel_box(opaque), QRect(0, 0, 8, 4));
    EXPECT_EQ(opaque_pixel_box(QImage()), std::nullopt);
}

}  // namespace
}  // namespace pet
