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
#include "pet/media/decoded_frames.h"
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

void expect_same_part(const VisibleFrame& a, const VisibleFrame& b, int pass) {
    EXPECT_EQ(a.image, b.image) << pass;
    EXPECT_EQ(a.offset, b.offset) << pass;
    EXPECT_EQ(a.canvas, b.canvas) << pass;
}

TEST(SequenceFrameDecode, EveryPassGivesTheSamePixelsAsTheFirst) {
    QTemporaryDir dir;
    const std::filesystem::path frame = root(dir) / "f_0000.webp";
    write_frame(frame, QRect(QPoint(50, 12), QPoint(77, 60)));
    const QSize size(92, 52);
    const std::size_t boxes = known_visible_boxes();
    const VisibleFrame first = decode_sequence_frame(frame, size);
    ASSERT_EQ(first.canvas, size);
    EXPECT_EQ(known_visible_boxes(), boxes + 1);
    for (int pass = 0; pass < 3; ++pass) {
        expect_same_part(decode_sequence_frame(frame, size), first, pass);
    }
}

// The part on its canvas is the frame a whole decode gives: the very same
// pixels at the file's own size, within the shrinking filter's rounding at
// a pet's, and transparent around the part in both.
TEST(SequenceFrameDecode, ThePartOnItsCanvasIsTheWholeDecode) {
    struct Case {
        const char* name;
        QRect body;
        // Whether the part is smaller than its canvas at the file's own
        // size and at a pet's (where the crop widens to the coarser grid).
        bool cut_whole;
        bool cut_shrunk;
    };
    const Case cases[] = {
        {"a body in the middle", QRect(QPoint(50, 12), QPoint(77, 60)), true, true},
        {"a body filling most of it", QRect(QPoint(8, 4), QPoint(123, 70)), true, false},
        {"a body filling all of it", QRect(0, 0, W, H), false, false},
        {"nothing visible", QRect(), true, true},
    };
    QTemporaryDir dir;
    int file = 0;
    for (const Case& c : cases) {
        const std::filesystem::path frame = root(dir) / ("f_" + std::to_string(++file) + ".webp");
        write_frame(frame, c.body);
        for (const QSize size : {QSize(), QSize(92, 52)}) {
            const QImage whole = decode_webp_file(frame, size);
            ASSERT_FALSE(whole.isNull()) << c.name;
            // The first decode learns the box, the second uses it.
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) +
                             " pass " + std::to_string(pass));
                const VisibleFrame part = decode_sequence_frame(frame, size);
                ASSERT_EQ(part.canvas, whole.size());
                EXPECT_EQ(part.image.format(), QImage::Format_ARGB32_Premultiplied);
                EXPECT_EQ(part.image.size() != part.canvas,
                          size.isValid() ? c.cut_shrunk : c.cut_whole);
                EXPECT_TRUE(QRect(QPoint(0, 0), part.canvas)
                                .contains(QRect(part.offset, part.image.size())));
                const QImage placed = whole_frame(part);
                if (size.isValid()) {
                    EXPECT_LE(testing::worst_channel_difference(placed, whole), 2);
                } else {
                    EXPECT_EQ(placed, whole);
                }
            }
        }
    }
}

TEST(SequenceFrameDecode, AReplacedFileIsSeenWhole) {
    QTemporaryDir dir;
    const std::filesystem::path frame = root(dir) / "f_0000.webp";
    write_frame(frame, QRect(QPoint(60, 30), QPoint(70, 40)));
    ASSERT_FALSE(decode_sequence_frame(frame, QSize(64, 36)).image.isNull());
    // Another picture under the same name, visible where the old one was
    // transparent: none of it may be cut off.
    write_frame(frame, QRect(QPoint(2, 2), QPoint(125, 69)));
    const QImage again = whole_frame(decode_sequence_frame(frame, QSize(64, 36)));
    const QImage whole = decode_webp_file(frame, QSize(64, 36));
    EXPECT_EQ(opaque_pixel_box(again), opaque_pixel_box(whole));
    EXPECT_LE(testing::worst_channel_difference(again, whole), 2);
}

TEST(SequenceFrameDecode, AMissingOrBrokenFileGivesANullImage) {
    QTemporaryDir dir;
    EXPECT_TRUE(decode_sequence_frame(root(dir) / "f_0001.webp", QSize(64, 36)).image.isNull());
    std::ofstream(root(dir) / "f_0002.webp") << "not a picture";
    EXPECT_TRUE(decode_sequence_frame(root(dir) / "f_0002.webp", {}).image.isNull());
}

}  // namespace
}  // namespace pet::media
