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

TEST(WebpImage, BytesThatAreNoWebpGiveANullImage) {
    for (const std::string& bytes :
         {std::string(), std::string("RIFF\0\0\0\0WEBP", 12), std::string(200, 'x')}) {
        EXPECT_TRUE(decode_webp(bytes).isNull()) << bytes.size();
    }
}

}  // namespace
}  // namespace pet::media
