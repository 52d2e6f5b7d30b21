// A frame decoded again must look as it did the first time, and a box
// learnt from one file must never cut another file's pixels off.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <webp/encode.h>

#include "pet/base/image_bounds.h"
#include "pet/media/sequence_frame_decode.h"
#include "pet/media/webp_image.h"
#include "tests/support/image_compare.h"

namespace pet::media {
namespace {

constexpr int W = 128;
constexpr int H = 72;

std::filesystem::path root(const QTemporaryDir& dir) {
    return dir.path().toStdString();
}

// An opaque block with a soft edge at `body`; the rest transparent.
void write_frame(const std::filesystem::path& path, const QRect& body) {
    std::vector<std::uint8_t> rgba(W * H * 4, 0);
    for (int y = body.top(); y <= body.bottom(); ++y) {
        for (int x = body.left(); x <= body.right(); ++x) {
            std::uint8_t* p = &rgba[(y * W + x) * 4];
            p[0] = static_cast<std::uint8_t>(40 + x);
            p[1] = static_cast<std::uint8_t>(3 * y);
            p[2] = 200;
            p[3] = (x == body.left() || x == body.right()) ? 120 : 255;
        }
    }
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), W, H, W * 4, &out);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
    WebPFree(out);
}

TEST(SequenceFrameDecode, EveryPassGivesTheSamePixelsAsTheFirst) {
    QTemporaryDir dir;
    const std::filesystem::path frame = root(dir) / "f_0000.webp";
    write_frame(frame, QRect(QPoint(50, 12), QPoint(77, 60)));
    const QSize size(92, 52);
    const std::size_t boxes = known_visible_boxes();
    const QImage first = decode_sequence_frame(frame, size);
    ASSERT_EQ(first.size(), size);
    EXPECT_EQ(known_visible_boxes(), boxes + 1);
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(decode_sequence_frame(frame, size), first) << pass;
    }
    // What shows is the frame: the whole shrunk decode, within rounding.
    EXPECT_LE(testing::worst_channel_difference(first, decode_webp_file(frame, size)), 2);
    // Any size: the box is the source's, not the size's.
    EXPECT_EQ(decode_sequence_frame(frame, {}), decode_webp_file(frame));
}

TEST(SequenceFrameDecode, AReplacedFileIsSeenWhole) {
    QTemporaryDir dir;
    const std::filesystem::path frame = root(dir) / "f_0000.webp";
    write_frame(frame, QRect(QPoint(60, 30), QPoint(70, 40)));
    ASSERT_FALSE(decode_sequence_frame(frame, QSize(64, 36)).isNull());
    // Another picture under the same name, visible where the old one was
    // transparent: none of it may be cut off.
    write_frame(frame, QRect(QPoint(2, 2), QPoint(125, 69)));
    const QImage again = decode_sequence_frame(frame, QSize(64, 36));
    const QImage whole = decode_webp_file(frame, QSize(64, 36));
    EXPECT_EQ(opaque_pixel_box(again), opaque_pixel_box(whole));
    EXPECT_LE(testing::worst_channel_difference(again, whole), 2);
}

TEST(SequenceFrameDecode, ATransparentFrameIsAnImageAndAMissingOneIsNot) {
    QTemporaryDir dir;
    const std::filesystem::path blank = root(dir) / "f_0000.webp";
    write_frame(blank, QRect());
    for (int pass = 0; pass < 2; ++pass) {
        const QImage image = decode_sequence_frame(blank, QSize(64, 36));
        ASSERT_EQ(image.size(), QSize(64, 36)) << pass;
        EXPECT_EQ(image, decode_webp_file(blank, QSize(64, 36))) << pass;
    }
    EXPECT_TRUE(decode_sequence_frame(root(dir) / "f_0001.webp", QSize(64, 36)).isNull());
    std::ofstream(root(dir) / "f_0002.webp") << "not a picture";
    EXPECT_TRUE(decode_sequence_frame(root(dir) / "f_0002.webp", {}).isNull());
}

}  // namespace
}  // namespace pet::media
