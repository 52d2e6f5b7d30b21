#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "pet/vision/desktop_facts.h"
#include "pet/vision/lanczos_resize.h"
#include "pet/vision/screen_capture.h"
#include "pet/vision/vision_model.h"

namespace {

using namespace pet::vision;

TEST(VisionResize, ScaledSizeBringsTheLongestEdgeTo768) {
    struct Case {
        QSize in;
        QSize out;
    };
    const std::vector<Case> cases = {
        {{3840, 2160}, {768, 432}},
        {{1920, 1080}, {768, 432}},
        {{700, 500}, {700, 500}},
        {{768, 768}, {768, 768}},
        {{2160, 3840}, {432, 768}},
        {{10000, 1}, {768, 1}},
        // 1000 × 0.768 = 768; 1250 × 0.6144 = 768, 1025 × 0.6144 = 629.76.
        {{1250, 1025}, {768, 630}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaled_size(c.in, MAX_EDGE), c.out) << c.in.width() << "x" << c.in.height();
    }
}

TEST(VisionResize, HalvesRoundToEven) {
    EXPECT_EQ(round_half_even(0.5), 0);
    EXPECT_EQ(round_half_even(1.5), 2);
    EXPECT_EQ(round_half_even(2.5), 2);
    EXPECT_EQ(round_half_even(2.4999), 2);
    EXPECT_EQ(round_half_even(3.5001), 4);
    // An odd side halved gives a half: 1023 / 2 = 511.5 → 512, 1021 / 2 → 510.
    EXPECT_EQ(scaled_size(QSize(1536, 1023), MAX_EDGE), QSize(768, 512));
    EXPECT_EQ(scaled_size(QSize(1536, 1021), MAX_EDGE), QSize(768, 510));
}

TEST(VisionResize, LanczosKeepsFlatColoursAndEdges) {
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    // The right half white: after the downscale the left stays the colour,
    // the right white, with the edge between them near the middle.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 1920; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    const QImage out = lanczos_resize(image, QSize(768, 432));
    ASSERT_EQ(out.size(), QSize(768, 432));
    EXPECT_EQ(out.pixelColor(10, 10), QColor(200, 40, 90));
    EXPECT_EQ(out.pixelColor(760, 400), QColor(255, 255, 255));
    EXPECT_EQ(out.pixelColor(380, 200), QColor(200, 40, 90));
    EXPECT_EQ(out.pixelColor(388, 200), QColor(255, 255, 255));
    EXPECT_TRUE(lanczos_resize(QImage(), QSize(4, 4)).isNull());
}

QImage decode(const QByteArray& bytes, QByteArray* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    *format = reader.format();
    return reader.read();
}

TEST(VisionEncode, SendsJpegAtMost768AndSmallImagesUnscaled) {
    struct Case {
        QSize in;
        QSize out;
    };
    for (const Case& c : std::vector<Case>{{{3840, 2160}, {768, 432}}, {{700, 500}, {700, 500}}}) {
        QImage image(c.in, QImage::Format_ARGB32);
        image.fill(QColor(10, 120, 230, 128));
        QByteArray format;
        const QImage sent = decode(encode_for_vision(image), &format);
        EXPECT_EQ(format, "jpeg");
        EXPECT_EQ(sent.size(), c.out);
        EXPECT_FALSE(sent.hasAlphaChannel());
    }
}

TEST(VisionCrop, ClipsToTheScreensAndShiftsByTheOrigin) {
    struct Case {
        const char* name;
        std::optional<QRect> rect;
        QPoint origin;
        std::optional<QRect> box;
    };
    const QSize image(3840, 1080);
    const std::vector<Case> cases = {
        {"inside", QRect(100, 50, 300, 200), {0, 0}, QRect(100, 50, 300, 200)},
        {"partly right of every screen",
         QRect(3700, 900, 400, 400),
         {0, 0},
         QRect(3700, 900, 140, 180)},
        {"partly above", QRect(10, -30, 100, 100), {0, 0}, QRect(10, 0, 100, 70)},
        {"wholly outside", QRect(5000, 0, 100, 100), {0, 0}, std::nullopt},
        {"wholly left", QRect(-500, 0, 100, 100), {0, 0}, std::nullopt},
        // A screen left of the primary one: global x -1920 is pixel 0.
        {"negative origin", QRect(-1900, 20, 100, 100), {-1920, 0}, QRect(20, 20, 100, 100)},
        {"negative origin, primary", QRect(0, 0, 50, 50), {-1920, 0}, QRect(1920, 0, 50, 50)},
        {"negative origin, clipped", QRect(-2000, -10, 200, 100), {-1920, 0}, QRect(0, 0, 120, 90)},
        {"empty", QRect(10, 10, 0, 10), {0, 0}, std::nullopt},
        {"none", std::nullopt, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crop_box(c.rect, c.origin, image), c.box) << c.name;
    }
}

TEST(VisionModel, ResolvesTheModelSent) {
    struct Case {
        const char* model;
        bool same_as_chat;
        const char* vision_model;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"deepseek-v4-flash", true, "", "deepseek-v4-flash-vision-exp"},
        {" DeepSeek-V4-Flash ", true, "", "DeepSeek-V4-Flash-vision-exp"},
        {"deepseek-chat", true, "", DEFAULT_VISION_MODEL},
        {"deepseek-reasoner", true, "qwen-vl", DEFAULT_VISION_MODEL},
        {"deepseek-v4-flash-vision-exp", true, "", "deepseek-v4-flash-vision-exp"},
        {"My-Vision-Model", true, "", "My-Vision-Model"},
        {"gpt-4o", true, "", "gpt-4o"},
        {"gpt-4o", false, "  qwen-vl-max ", "qwen-vl-max"},
        {"deepseek-chat", false, "qwen-vl-max", "qwen-vl-max"},
        {"deepseek-chat", false, "   ", DEFAULT_VISION_MODEL},
    };
    for (const Case& c : cases) {
        pet::chat::ProviderConfig provider;
        provider.model = c.model;
        provider.vision_same_as_chat = c.same_as_chat;
        provider.vision_model = c.vision_model;
        EXPECT_EQ(resolve_vision_model(provider), c.expected) << c.model;
    }
}

}  // namespace

namespace {

TEST(VisionDesktop, AppInfoJoinsProcessAndTitle) {
    pet::platform::ForegroundWindow window;
    window.process = "firefox";
    EXPECT_EQ(pet::vision::foreground_app_info(window), "firefox");
    window.title = "新闻";
    EXPECT_EQ(pet::vision::foreground_app_info(window), "firefox | 新闻");
    window.process.clear();
    EXPECT_EQ(pet::vision::foreground_app_info(window), "新闻");
    EXPECT_EQ(pet::vision::foreground_app_info(std::nullopt), "");
    // The test main runs offscreen: no window, no idle time.
    EXPECT_EQ(pet::vision::foreground_app_info(), "");
    EXPECT_EQ(pet::vision::get_system_idle_seconds(), 0.0);
}

}  // namespace
