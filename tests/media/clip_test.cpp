#include <gtest/gtest.h>
#include <QSignalSpy>

#include "pet/media/clip.h"

namespace pet::media {
namespace {

// The smallest clip: only what every kind must offer.
class StillClip : public Clip {
  public:
    bool start() override {
        emit frameChanged(0);
        emit finished();
        return true;
    }
    void stop() override { ++stops; }
    bool jumpToFrame(int) override { return true; }
    int frameCount() const override { return 1; }
    double duration() const override { return 0.0; }
    int currentFrameNumber() const override { return 0; }
    QPixmap currentPixmap() const override {
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::red);
        return pixmap;
    }
    int stops = 0;
};

TEST(Clip, DefaultsDoNothingAndReportNeutralValues) {
    StillClip clip;
    clip.pause();
    clip.resume();
    clip.set_decode_throttle(3);
    clip.set_decode_pace_external(true);
    clip.warm_meta();
    clip.warm_first_frame();
    clip.cancel_first_frame_warm();
    EXPECT_EQ(clip.decode_throttle_divisor(), 1);
    EXPECT_FALSE(clip.decode_pace_external());
    EXPECT_TRUE(clip.currentImage().isNull());
    EXPECT_EQ(clip.path(), std::nullopt);
    EXPECT_FALSE(clip.first_frame_warm_adoptable());
    // The image falls back to the pixmap.
    EXPECT_EQ(clip_current_image(clip).size(), QSize(4, 4));
    clip.end_of_life();
    EXPECT_EQ(clip.stops, 1);
}

TEST(Clip, SpeedIsClampedAndPinsAreIndependent) {
    StillClip clip;
    clip.set_playback_speed(0.01);
    EXPECT_DOUBLE_EQ(clip.playback_speed(), 0.1);
    clip.set_playback_speed(1.5);
    EXPECT_DOUBLE_EQ(clip.playback_speed(), 1.5);
    clip.set_ffr_pinned(true);
    clip.set_ffr_landing_pinned(true);
    clip.set_ffr_landing_pinned(false);
    EXPECT_TRUE(clip.ffr_is_pinned());
}

TEST(Clip, SignalsReachReceivers) {
    StillClip clip;
    QSignalSpy frames(&clip, &Clip::frameChanged);
    QSignalSpy ends(&clip, &Clip::finished);
    EXPECT_TRUE(clip.start());
    EXPECT_EQ(frames.count(), 1);
    EXPECT_EQ(ends.count(), 1);
}

}  // namespace
}  // namespace pet::media
