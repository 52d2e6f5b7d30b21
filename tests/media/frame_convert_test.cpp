#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <webp/decode.h>

#include "pet/base/file_bytes.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/frame_convert.h"
#include "pet/media/frame_unblend.h"
#include "pet/media/spawn_funnel.h"
#include "pet/platform/process_spawner.h"
#include "tests/media/webm_fixture.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;
using Pixel = std::array<int, 4>;

// A w×h frame of `fill` with pixel (x, y) set to `center`.
RgbaImage frame_with(int w, int h, Pixel fill, int x, int y, Pixel center) {
    RgbaImage frame(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const Pixel& p = (i == x && j == y) ? center : fill;
            for (int c = 0; c < 4; ++c) {
                frame.at(i, j)[c] = std::uint8_t(p[std::size_t(c)]);
            }
        }
    }
    return frame;
}

Pixel pixel_at(const RgbaImage& frame, int x, int y) {
    const std::uint8_t* p = frame.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// The pull mask at (2, 2) of a 5×5 frame holding one band pixel of luma 200,
// with a given neighbour colour everywhere and full coverage.
Pixel pull_against_neighbour(int neighbour_grey) {
    const RgbaImage frame = frame_with(5, 5, {0, 0, 0, 255}, 2, 2, {200, 200, 200, 60});
    NeighborColors neighbours{
        frame_with(5, 5, {neighbour_grey, neighbour_grey, neighbour_grey, 0}, -1, -1, {}),
        Channel(5, 5)};
    std::fill(neighbours.coverage.values.begin(), neighbours.coverage.values.end(), 255);
    const Channel mask = pull_mask(frame, neighbours);
    return {mask.at(2, 2), 0, 0, 0};
}

TEST(FrameUnblend, PixelCases) {
    struct Case {
        const char* name;
        std::function<Pixel()> run;
        Pixel expected;
    };
    const Pixel clear = {0, 0, 0, 0};
    const std::vector<Case> cases = {
        {"half alpha divides the white out",
         [] {
             return pixel_at(unblend_rgba(frame_with(1, 1, {}, 0, 0, {200, 200, 200, 128})), 0, 0);
         },
         {145, 145, 145, 128}},
        {"alpha 20 is left alone",
         [] {
             return pixel_at(unblend_rgba(frame_with(1, 1, {}, 0, 0, {200, 90, 10, 20})), 0, 0);
         },
         {200, 90, 10, 20}},
        {"alpha 250 is left alone",
         [] {
             return pixel_at(unblend_rgba(frame_with(1, 1, {}, 0, 0, {200, 90, 10, 250})), 0, 0);
         },
         {200, 90, 10, 250}},
        {"white at alpha 21 stays white",
         [] {
             return pixel_at(unblend_rgba(frame_with(1, 1, {}, 0, 0, {255, 255, 255, 21})), 0, 0);
         },
         {255, 255, 255, 21}},
        {"alpha 1 among alpha >= 1 is cleared",
         [] {
             return pixel_at(unblend_v3(frame_with(3, 3, {9, 9, 9, 1}, 1, 1, {170, 0, 0, 1})), 1,
                             1);
         },
         clear},
        {"alpha 1 beside alpha 0 erodes to 0 and keeps its colour",
         [] {
             RgbaImage frame = frame_with(3, 3, {9, 9, 9, 1}, 1, 1, {170, 0, 0, 1});
             frame.at(0, 0)[3] = 0;
             return pixel_at(unblend_v3(frame), 1, 1);
         },
         {170, 0, 0, 0}},
        {"alpha 2 keeps colour and alpha",
         [] {
             return pixel_at(floor_faint_alpha(
                                 erode_alpha(frame_with(3, 3, {9, 9, 9, 2}, 1, 1, {170, 0, 0, 2}))),
                             1, 1);
         },
         {170, 0, 0, 2}},
        {"neighbour luma 169 pulls a luma-200 band pixel",
         [] { return pull_against_neighbour(169); },
         {255, 0, 0, 0}},
        {"neighbour luma 170 does not", [] { return pull_against_neighbour(170); }, {0, 0, 0, 0}},
        {"band pixel within 5 px of opaque artwork is pulled darker",
         [] {
             RgbaImage frame = frame_with(20, 20, {0, 0, 0, 0}, 10, 10, {250, 250, 250, 60});
             frame.at(15, 10)[3] = 255;  // 5 px away, black
             return pixel_at(pull_bright_fringe(frame), 10, 10);
         },
         {0, 0, 0, 60}},
        {"band pixel with no opaque pixel within 5 px is kept",
         [] {
             RgbaImage frame = frame_with(20, 20, {0, 0, 0, 0}, 10, 10, {250, 250, 250, 60});
             frame.at(16, 10)[3] = 255;  // 6 px away
             return pixel_at(pull_bright_fringe(frame), 10, 10);
         },
         {250, 250, 250, 60}},
        {"lone opaque pixel erodes to alpha 0, colour kept",
         [] {
             return pixel_at(erode_alpha(frame_with(3, 3, {0, 0, 0, 0}, 1, 1, {10, 20, 30, 255})),
                             1, 1);
         },
         {10, 20, 30, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.name;
    }
}

TEST(FrameUnblend, FrameWithoutBandOrFaintPixelsPassesUntouched) {
    // Opaque and clear only: the pull and floor passes leave every byte.
    RgbaImage frame = frame_with(12, 12, {255, 255, 255, 0}, -1, -1, {});
    for (int y = 3; y < 9; ++y) {
        for (int x = 3; x < 9; ++x) {
            frame.at(x, y)[0] = 200;
            frame.at(x, y)[3] = 255;
        }
    }
    EXPECT_EQ(pull_bright_fringe(frame), frame);
    EXPECT_EQ(floor_faint_alpha(frame), frame);
    EXPECT_EQ(mask_box(pull_band(frame)), Box{});
}

TEST(FrameUnblend, TileGivesTheWholeFrameResult) {
    // A fringe ring round an opaque disc in a larger frame: pulling on the
    // padded tile must equal pulling over the whole frame.
    RgbaImage frame(64, 48);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const int d2 = (x - 30) * (x - 30) + (y - 22) * (y - 22);
            std::uint8_t* p = frame.at(x, y);
            p[0] = std::uint8_t(40 + x);
            p[1] = std::uint8_t(90 + y);
            p[2] = 60;
            p[3] = d2 < 49 ? 255 : d2 < 100 ? 40 : 0;
            if (p[3] == 40) {
                p[0] = p[1] = p[2] = 240;
            }
        }
    }
    const RgbaImage whole = pull_region(frame, Box{0, 0, frame.width, frame.height});
    EXPECT_NE(whole, frame);
    EXPECT_EQ(pull_bright_fringe(frame), whole);
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string png_bytes(const RgbaImage& frame) {
    const QImage image(frame.pixels.data(), frame.width, frame.height, frame.width * 4,
                       QImage::Format_RGBA8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Stage one's output: `count` PNG frames, the one at `broken_index` not a PNG.
fs::path frames_dir(const QTemporaryDir& dir, int count, int broken_index) {
    const fs::path out = fs::path(dir.path().toStdString()) / "build";
    fs::create_directories(out);
    const std::string bytes =
        png_bytes(frame_with(8, 8, {240, 240, 240, 60}, 4, 4, {0, 0, 0, 255}));
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%04d.png", i);
        write_file(out / name, i == broken_index ? std::string("not a png") : bytes);
    }
    return out;
}

// Stage two's effort may change, its pixels never: what is encoded decodes
// to the same bytes, colour under fully transparent pixels included (the
// un-blend reads it back when a frame is converted again).
TEST(EncodeFrameWebp, DecodesToExactlyTheSamePixels) {
    RgbaImage frame(37, 23);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : frame.pixels) {
        seed = seed * 1664525U + 1013904223U;
        byte = std::uint8_t(seed >> 24);
    }
    for (int x = 0; x < frame.width; ++x)
        frame.at(x, 5)[3] = 0;
    const std::optional<std::string> encoded = encode_frame_webp(frame);
    ASSERT_TRUE(encoded);
    const std::optional<RgbaImage> decoded = decode_frame_webp(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, frame);
}

TEST(UnblendFramesInPlace, SkipsABrokenFrameAndStopsOnCancel) {
    QTemporaryDir dir;
    const fs::path build = frames_dir(dir, 100, 3);
    write_file(build / "f_0200.webp.part", "left over");
    EXPECT_EQ(unblend_frames_in_place(build), (UnblendOutcome{99, 1, false, ""}));
    EXPECT_EQ(read_file_bytes(build / "f_0003.png").bytes, "not a png");
    EXPECT_FALSE(fs::exists(build / "f_0003.webp"));
    EXPECT_FALSE(fs::exists(build / "f_0001.png"));
    const auto rewritten = decode_frame_webp(read_file_bytes(build / "f_0001.webp").bytes);
    ASSERT_TRUE(rewritten);
    // The white divided out, then the fringe pulled to the black artwork.
    EXPECT_EQ(pixel_at(*rewritten, 0, 0), (Pixel{0, 0, 0, 60}));
    for (const auto& entry : fs::directory_iterator(build)) {
        EXPECT_NE(entry.path().filename(), "f_0003.webp.part");
    }

    QTemporaryDir other;
    const fs::path fresh = frames_dir(other, 20, 0);
    int asked = 0;
    EXPECT_EQ(unblend_frames_in_place(fresh, [&] { return asked++ == 10; }),
              (UnblendOutcome{10, 0, true, ""}));

    const UnblendOutcome missing = unblend_frames_in_place(fresh / "absent");
    EXPECT_EQ(missing.reencoded + missing.skipped, 0);
    EXPECT_TRUE(missing.problem.starts_with("帧目录读不开: ")) << missing.problem;
}

fs::path system_ffmpeg() {
    const ExecutableLookup found = find_executable("ffmpeg", nullptr);
    return found.path.value_or("");
}

TEST(ConvertToFrames, ProbeReadsTheClipsRateAndFallsBackTo24) {
    QTemporaryDir dir;
    const fs::path video = fs::path(dir.path().toStdString()) / "rate-30.webm";
    const auto child =
        platform::spawn_process({system_ffmpeg().string(), "-nostdin", "-v", "error", "-f", "lavfi",
                                 "-i", "color=c=red:s=64x36:r=30", "-frames:v", "3", "-c:v",
                                 "libvpx-vp9", "-deadline", "realtime", video.string()},
                                {false, false});
    ASSERT_EQ(child->wait_for(60.0), 0);
    EXPECT_DOUBLE_EQ(probe_fps(video), 30.0);
    EXPECT_DOUBLE_EQ(probe_fps(video.parent_path() / "absent.webm"), DEFAULT_FPS);
}

TEST(ConvertToFrames, ClipBecomesOneLosslessAlphaFramePerSourceFrame) {
    const fs::path ffmpeg = system_ffmpeg();
    ASSERT_FALSE(ffmpeg.empty());
    const fs::path video = testing::make_clip(testing::clip_dir(), "convert-6.webm", 6);
    QTemporaryDir dir;
    const fs::path build = dir.path().toStdString();
    const MediaMeta meta = probe_frame_count(video);
    ASSERT_EQ(meta.frames, 6);
    EXPECT_DOUBLE_EQ(probe_fps(video), 24.0);

    const ConvertResult result = convert_to_frames(ffmpeg, video, build);
    ASSERT_TRUE(result.ok()) << result.error;
    const UnblendOutcome stage_two = unblend_frames_in_place(build);
    EXPECT_EQ(stage_two, (UnblendOutcome{6, 0, false, ""}));

    int frames = 0;
    for (const auto& entry : fs::directory_iterator(build)) {
        ++frames;
        const std::string bytes = read_file_bytes(entry.path()).bytes;
        WebPBitstreamFeatures features;
        ASSERT_EQ(WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                  &features),
                  VP8_STATUS_OK)
            << entry.path();
        EXPECT_EQ(features.format, 2) << "lossless";
        EXPECT_TRUE(features.has_alpha);
        const auto image = decode_frame_webp(bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 640);
        EXPECT_EQ(image->height, 360);
        EXPECT_EQ(pixel_at(*image, 5, 5)[3], 0);
        // The VP9 source is lossy: red within a few steps.
        const Pixel centre = pixel_at(*image, 320, 180);
        EXPECT_GT(centre[0], 240);
        EXPECT_LT(centre[1] + centre[2], 16);
        EXPECT_EQ(centre[3], 255);
    }
    EXPECT_EQ(frames, 6);
    EXPECT_TRUE(fs::exists(build / "f_0001.webp"));
    EXPECT_TRUE(fs::exists(build / "f_0006.webp"));
}

// Stage one hands stage two exactly what FFmpeg decodes, translucent
// colours and colour under transparent pixels included: the un-blend works
// on those bytes.
TEST(ConvertToFrames, StageOneFramesHoldTheDecodedPixels) {
    const fs::path ffmpeg = system_ffmpeg();
    ASSERT_FALSE(ffmpeg.empty());
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path video = root / "soft.webm";
    const auto made = platform::spawn_process(
        {ffmpeg.string(), "-nostdin", "-v", "error", "-f", "lavfi", "-i",
         "color=c=black:s=64x36:r=24,format=rgba,geq=r='X*4':g='Y*7':b='90':"
         "a='clip((20-hypot(X-W/2,Y-H/2))*16,0,255)'",
         "-frames:v", "3", "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-deadline", "realtime",
         video.string()},
        {false, false});
    ASSERT_EQ(made->wait_for(60.0), 0);
    const fs::path raw = root / "frames.rgba";
    const auto decoded = platform::spawn_process(
        {ffmpeg.string(), "-nostdin", "-v", "error", "-c:v", "libvpx-vp9", "-i", video.string(),
         "-f", "rawvideo", "-pix_fmt", "rgba", raw.string()},
        {false, false});
    ASSERT_EQ(decoded->wait_for(60.0), 0);
    const std::string expected = read_file_bytes(raw).bytes;
    ASSERT_EQ(expected.size(), std::size_t(3 * 64 * 36 * 4));

    const fs::path build = root / "build";
    fs::create_directories(build);
    ASSERT_TRUE(convert_to_frames(ffmpeg, video, build).ok());
    bool translucent = false;
    for (int i = 0; i < 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%04d.png", i + 1);
        const auto frame = decode_frame_png(read_file_bytes(build / name).bytes);
        ASSERT_TRUE(frame) << name;
        ASSERT_EQ(frame->pixels.size(), std::size_t(64 * 36 * 4));
        const std::string slice =
            expected.substr(frame->pixels.size() * std::size_t(i), frame->pixels.size());
        EXPECT_TRUE(std::equal(slice.begin(), slice.end(), frame->pixels.begin(),
                               [](char a, std::uint8_t b) { return std::uint8_t(a) == b; }))
            << name;
        for (std::size_t p = 3; p < frame->pixels.size(); p += 4)
            translucent |= frame->pixels[p] > 0 && frame->pixels[p] < 255;
    }
    EXPECT_TRUE(translucent) << "the fixture must hold translucent pixels";
    EXPECT_FALSE(decode_frame_png("not a png"));
}

// A stand-in ffmpeg named through the locator's override.
fs::path stand_in_ffmpeg(const QTemporaryDir& dir, const std::string& body) {
    const fs::path script = fs::path(dir.path().toStdString()) / "ffmpeg";
    write_file(script, "#!/bin/sh\n" + body + "\n");
    ::chmod(script.c_str(), 0755);
    ::setenv(FFMPEG_ENV, script.c_str(), 1);
    const ExecutableLookup found = find_executable("ffmpeg", FFMPEG_ENV);
    ::unsetenv(FFMPEG_ENV);
    return found.path.value_or("");
}

// A child that stops making progress is ended by the rule that fits it:
// one that sleeps by the idle rule, one that spins by the processor rule.
TEST(ConvertToFrames, StalledChildIsEndedAndFailingChildReported) {
    struct Case {
        const char* name;
        const char* body;
        ConvertBound bound;
    };
    const std::vector<Case> cases = {
        {"sleeps", "exec sleep 600", ConvertBound{600.0, 0.3}},
        {"spins", "while :; do :; done", ConvertBound{0.3, 600.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const fs::path stuck = stand_in_ffmpeg(dir, c.body);
        ASSERT_FALSE(stuck.empty());
        SpawnCapture capture;
        const ConvertResult stalled =
            convert_to_frames(stuck, "/nonexistent/clip.webm", dir.path().toStdString(), c.bound);
        EXPECT_EQ(stalled.status, ConvertStatus::Stalled);
        ASSERT_TRUE(capture.process());
        EXPECT_FALSE(capture.process()->running());
    }

    QTemporaryDir other;
    const fs::path failing = stand_in_ffmpeg(other, "echo '  无法打开输入  ' >&2; exit 3");
    const ConvertResult failed =
        convert_to_frames(failing, "/nonexistent/clip.webm", other.path().toStdString());
    EXPECT_EQ(failed.status, ConvertStatus::Failed);
    EXPECT_EQ(failed.error, "无法打开输入");
}

// The converter yields to the pets: it runs ten steps nicer than this
// process (`nice` without arguments prints its own niceness).
TEST(ConvertToFrames, ChildRunsBelowThePetsPriority) {
    QTemporaryDir dir;
    const fs::path telling = stand_in_ffmpeg(dir, "nice >&2; exit 1");
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    const ConvertResult told =
        convert_to_frames(telling, "/nonexistent/clip.webm", dir.path().toStdString());
    EXPECT_EQ(told.error, std::to_string(std::min(own + 10, 19)));
}

// Progress keeps a child alive however long it takes: this one idles
// between frames and runs far past its idle bound in all.
TEST(ConvertToFrames, ChildThatKeepsWritingFramesIsNeverEnded) {
    QTemporaryDir dir;
    const fs::path slow = stand_in_ffmpeg(dir,
                                          "for last; do :; done\n"
                                          "i=1\n"
                                          "while [ $i -le 30 ]; do\n"
                                          "  sleep 0.2\n"
                                          "  : > \"$(printf \"$last\" $i)\"\n"
                                          "  i=$((i + 1))\n"
                                          "done");
    const fs::path build = dir.path().toStdString();
    const ConvertResult result =
        convert_to_frames(slow, "/nonexistent/clip.webm", build, ConvertBound{600.0, 3.0});
    EXPECT_EQ(result.status, ConvertStatus::Done) << result.error;
    EXPECT_TRUE(fs::exists(build / "f_0030.png"));
}

}  // namespace
}  // namespace pet::media
