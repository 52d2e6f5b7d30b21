// The GIF player over QMovie, on a GIF made with the real ffmpeg, and a GIF
// character served by the library.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "pet/media/catalogue.h"
#include "pet/media/gif_clip.h"
#include "pet/media/movie_library.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;

constexpr int GIF_FRAMES = 5;

// Plays once (no loop extension), so the movie ends with `finished`.
fs::path make_gif(const fs::path& path) {
    fs::create_directories(path.parent_path());
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=32x24:rate=10", "-frames:v", QString::number(GIF_FRAMES),
                            "-loop", "-1", QString::fromStdString(path.string())});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return path;
}

TEST(GifClip, PlaysOnceAtTheCatalogueFrameTime) {
    QTemporaryDir tmp;
    GifClip clip(make_gif(fs::path(tmp.path().toStdString()) / "wave.gif"));
    EXPECT_EQ(clip.frameCount(), GIF_FRAMES);
    EXPECT_DOUBLE_EQ(clip.duration(), GIF_FRAMES * FRAME_MS / 1000.0);
    EXPECT_EQ(clip.movie_speed(), GifClip::PLAYBACK_SPEED);

    QSignalSpy frames(&clip, &Clip::frameChanged);
    QSignalSpy finished(&clip, &Clip::finished);
    EXPECT_TRUE(clip.start());
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_GE(frames.count(), GIF_FRAMES - 1);
    EXPECT_EQ(frames.last().at(0).toInt(), GIF_FRAMES - 1);
    EXPECT_FALSE(clip.currentPixmap().isNull());

    // Without a frame cache the movie only steps forward by one or rewinds
    // to 0: an index past the end works only as the clamped next frame.
    EXPECT_TRUE(clip.jumpToFrame(-3));
    EXPECT_EQ(clip.currentFrameNumber(), 0);
    for (int i = 1; i < GIF_FRAMES - 1; ++i)
        ASSERT_TRUE(clip.jumpToFrame(i));
    EXPECT_TRUE(clip.jumpToFrame(99));
    EXPECT_EQ(clip.currentFrameNumber(), GIF_FRAMES - 1);
}

TEST(GifClip, SpeedIsFlooredAndRoundedToAWholePercent) {
    QTemporaryDir tmp;
    GifClip clip(make_gif(fs::path(tmp.path().toStdString()) / "wave.gif"));
    struct Case {
        double speed;
        double playback_speed;
        int percent;
    };
    // 0.1875 × 120 = 22.5 exactly: halves go to the even neighbour.
    for (const Case c : {Case{0.05, 0.1, 12}, Case{0.1875, 0.1875, 22}, Case{2.0, 2.0, 240},
                         Case{NAN, 2.0, 240}}) {
        clip.set_playback_speed(c.speed);
        EXPECT_DOUBLE_EQ(clip.playback_speed(), c.playback_speed) << c.speed;
        EXPECT_EQ(clip.movie_speed(), c.percent) << c.speed;
    }
    EXPECT_DOUBLE_EQ(clip.duration(), GIF_FRAMES * FRAME_MS / 1000.0 / 2.0);
}

TEST(GifClip, LibraryServesGifSourcesWithAGifClip) {
    QTemporaryDir tmp;
    const fs::path videos = fs::path(tmp.path().toStdString()) / "giffy" / "videos";
    make_gif(videos / "click" / "Wave.GIF");
    MovieLibraryOptions options;
    options.character_id = "giffy";
    options.asset_dir = videos;
    MovieLibrary library(nullptr, options);
    EXPECT_EQ(library.names(), std::vector<std::string>{"Wave"});
    EXPECT_EQ(library.clip_kind("Wave").backend, ClipBackend::Gif);
    // A click animation: created and pinned at construction.
    EXPECT_EQ(library.movies().size(), 1u);
    auto* clip = dynamic_cast<GifClip*>(library.movie("Wave"));
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->ffr_pinned());
    EXPECT_EQ(library.frames("Wave"), GIF_FRAMES);
}

}  // namespace
}  // namespace pet::media
