// Frames are decoded straight into the painter's premultiplied format:
// a wrong channel order or a missing premultiply shows in the colours.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <webp/encode.h>

#include "pet/media/webp_image.h"
#include "tests/support/image_compare.h"

namespace pet::media {
namespace {

std::string lossless_webp(const std::vector<std::uint8_t>& rgba, int width, int height) {
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

TEST(WebpImage, DecodesIntoPremultipliedPixelsWithTheirColours) {
    // Half-transparent red, opaque blue, fully transparent green.
    const std::string bytes = lossless_webp({255, 0, 0, 128, 0, 0, 255, 255, 0, 255, 0, 0}, 3, 1);
    const QImage image = decode_webp(bytes);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.size(), QSize(3, 1));

    const QRgb half_red = image.pixel(0, 0);  // raw, as stored
    EXPECT_NEAR(qAlpha(half_red), 128, 1);
    EXPECT_NEAR(qRed(half_red), 128, 1);
    EXPECT_EQ(qGreen(half_red), 0);
    EXPECT_EQ(qBlue(half_red), 0);
    EXPECT_EQ(image.pixel(1, 0), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
}

TEST(WebpImage, ASmallerSizeIsDecodedStraightToItAndLooksLikeTheScaledImage) {
    // Opaque blue on the left half, transparent on the right, with a
    // half-transparent red band: edges where a wrong premultiply shows.
    constexpr int W = 64;
    constexpr int H = 36;
    std::vector<std::uint8_t> rgba(W * H * 4, 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = &rgba[(y * W + x) * 4];
            if (x < W / 2) {
                p[2] = 255;
                p[3] = 255;
            } else if (y < H / 3) {
                p[0] = 255;
                p[3] = 128;
            }
        }
    }
    const std::string bytes = lossless_webp(rgba, W, H);
    const QImage full = decode_webp(bytes);
    const QSize small(46, 26);
    const QImage direct = decode_webp(bytes, small);
    ASSERT_EQ(direct.size(), small);
    EXPECT_EQ(direct.format(), QImage::Format_ARGB32_Premultiplied);
    const QImage scaled = full.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QRgb a = direct.pixel(x, y);
            const QRgb b = scaled.pixel(x, y);
            worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                              std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            // Premultiplied: no channel above its alpha, or edges get halos.
            ASSERT_LE(std::max({qRed(a), qGreen(a), qBlue(a)}), qAlpha(a)) << x << "," << y;
        }
    }
    // Two filters differ a little along edges, never by a wrong colour.
    EXPECT_LE(worst, 64);
    EXPECT_EQ(direct.pixel(5, 20), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(direct.pixel(40, 20)), 0);

    // Sizes that are not smaller decode at the image's own size.
    for (const QSize size : {QSize(), QSize(W, H), QSize(128, 72), QSize(80, 20), QSize(0, 10)}) {
        EXPECT_EQ(decode_webp(bytes, size).size(), QSize(W, H))
            << size.width() << "x" << size.height();
    }
}

// A character in the middle of a wide transparent frame, with soft edges
// and colours that change along both axes.
std::string character_frame(int width, int height, const QRect& body) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    for (int y = body.top(); y <= body.bottom(); ++y) {
        for (int x = body.left(); x <= body.right(); ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 5);
            p[1] = static_cast<std::uint8_t>(y * 7);
            p[2] = static_cast<std::uint8_t>((x + y) * 3);
            const bool edge =
                x == body.left() || x == body.right() || y == body.top() || y == body.bottom();
            p[3] = edge ? 90 : 255;
        }
    }
    return lossless_webp(rgba, width, height);
}

TEST(WebpImage, ACropMeetsTheTargetsPixelGrid) {
    struct Case {
        const char* name;
        QSize target;
        QRect box;
        ScaledCrop crop;
    };
    const QSize source(640, 360);
    const QRect body(QPoint(227, 113), QPoint(385, 334));
    const std::vector<Case> cases = {
        // 32 source columns make 23 target ones, so columns land exactly;
        // rows 82 and 335 land within 0.01 of rows 59 and 241.
        {"a pet's usual size",
         QSize(460, 259),
         body,
         {QSize(460, 259), QRect(QPoint(224, 82), QPoint(415, 334)),
          QRect(QPoint(161, 59), QPoint(298, 240))}},
        {"half size",
         QSize(320, 180),
         body,
         {QSize(320, 180), QRect(QPoint(226, 112), QPoint(385, 335)),
          QRect(QPoint(113, 56), QPoint(192, 167))}},
        {"not smaller", QSize(700, 200), body, {source, body, body}},
        {"no size", QSize(), body, {source, body, body}},
        {"a box reaching past the image",
         QSize(320, 180),
         QRect(600, 300, 100, 100),
         {QSize(320, 180), QRect(600, 300, 40, 60), QRect(300, 150, 20, 30)}},
        {"nothing visible", QSize(460, 259), QRect(), {QSize(460, 259), QRect(), QRect()}},
    };
    for (const Case& c : cases) {
        const ScaledCrop crop = scaled_crop(source, c.target, c.box);
        EXPECT_EQ(crop.size, c.crop.size) << c.name;
        EXPECT_EQ(crop.source, c.crop.source) << c.name;
        EXPECT_EQ(crop.target, c.crop.target) << c.name;
    }
    // Any size: the crop holds the box, and its ends land within 1/64 of a
    // target pixel of where the whole decode puts them.
    for (int width = 40; width <= 640; width += 7) {
        const QSize target(width, width * 9 / 16);
        for (const QRect& box : {body, QRect(0, 0, 5, 5), QRect(600, 200, 40, 160)}) {
            const ScaledCrop crop = scaled_crop(source, target, box);
            ASSERT_TRUE(crop.source.contains(box)) << width;
            ASSERT_TRUE(QRect(QPoint(0, 0), target).contains(crop.target)) << width;
            const double sx = double(width) / source.width();
            const double sy = double(target.height()) / source.height();
            EXPECT_NEAR(crop.source.left() * sx, crop.target.left(), 1.0 / 64) << width;
            EXPECT_NEAR((crop.source.right() + 1) * sx, crop.target.right() + 1, 1.0 / 64) << width;
            EXPECT_NEAR(crop.source.top() * sy, crop.target.top(), 1.0 / 64) << width;
            EXPECT_NEAR((crop.source.bottom() + 1) * sy, crop.target.bottom() + 1, 1.0 / 64)
                << width;
        }
    }
}

TEST(WebpImage, ACroppedDecodeHoldsThePixelsOfTheWholeDecode) {
    const QRect body(QPoint(45, 10), QPoint(80, 66));
    const std::string bytes = character_frame(128, 72, body);
    for (const QSize size : {QSize(64, 36), QSize(92, 52), QSize(91, 51), QSize(128, 72)}) {
        const QImage whole = decode_webp(bytes, size);
        const ScaledCrop crop = scaled_crop(QSize(128, 72), size, body);
        const VisibleFrame cropped = decode_webp_cropped(bytes, crop);
        // Only the crop is made, where it lands.
        ASSERT_EQ(cropped.image.size(), crop.target.size());
        EXPECT_EQ(cropped.offset, crop.target.topLeft());
        EXPECT_EQ(cropped.canvas, size);
        EXPECT_EQ(cropped.image.format(), QImage::Format_ARGB32_Premultiplied);
        // Unscaled, the very same pixels; shrunk, the filter may round a
        // level or two differently where the crop begins.
        const bool unscaled = size == QSize(128, 72);
        EXPECT_LE(testing::worst_channel_difference(whole, whole_frame(cropped)), unscaled ? 0 : 2)
            << size.width() << "x" << size.height();
    }
    // Nothing visible: a transparent image of the size, nothing decoded.
    const VisibleFrame empty =
        decode_webp_cropped(bytes, scaled_crop(QSize(128, 72), QSize(92, 52), {}));
    EXPECT_EQ(empty.image.size(), QSize(1, 1));
    QImage transparent(QSize(92, 52), QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    EXPECT_EQ(whole_frame(empty), transparent);
    // A crop that does not fit the image, and bytes that are no image.
    EXPECT_TRUE(decode_webp_cropped(
                    bytes, scaled_crop(QSize(256, 144), QSize(92, 52), QRect(200, 100, 40, 40)))
                    .image.isNull());
    EXPECT_TRUE(
        decode_webp_cropped("not a webp", scaled_crop(QSize(128, 72), {}, body)).image.isNull());
}

TEST(WebpImage, BytesThatAreNoWebpGiveANullImage) {
    for (const std::string& bytes :
         {std::string(), std::string("RIFF\0\0\0\0WEBP", 12), std::string(200, 'x')}) {
        EXPECT_TRUE(decode_webp(bytes).isNull()) << bytes.size();
    }
}

}  // namespace
}  // namespace pet::media
