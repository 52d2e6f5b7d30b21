// Frames are decoded straight into the painter's premultiplied format:
// a wrong channel order or a missing premultiply shows in the colours.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdint>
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

TEST(WebpImage, BytesThatAreNoWebpGiveANullImage) {
    for (const std::string& bytes :
         {std::string(), std::string("RIFF\0\0\0\0WEBP", 12), std::string(200, 'x')}) {
        EXPECT_TRUE(decode_webp(bytes).isNull()) << bytes.size();
    }
}

}  // namespace
}  // namespace pet::media
