#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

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
    clip.cancel_warm();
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

// A worker warming a clip while the GUI thread deletes it: the deletion
// cancels the warm and waits for it, and later calls find no clip.
class SlowWarmClip : public StillClip {
  public:
    explicit SlowWarmClip(std::atomic<int>& finished) : finished_(finished) {}
    ~SlowWarmClip() override { end_leases(); }
    void warm_first_frame() override {
        inside.set_value();
        while (!cancelled_.load()) {
            std::this_thread::yield();
        }
        finished_.fetch_add(1);
    }
    void cancel_warm() override { cancelled_.store(true); }
    std::promise<void> inside;

  private:
    std::atomic<int>& finished_;
    std::atomic<bool> cancelled_{false};
};

TEST(ClipRef, DeletionWaitsForAWarmInFlightAndLaterCallsFindNothing) {
    std::atomic<int> finished{0};
    auto* clip = new SlowWarmClip(finished);
    const ClipRef ref(clip);
    std::future<void> inside = clip->inside.get_future();
    std::thread worker([&] { ref.with_clip([](Clip& c) { c.warm_first_frame(); }); });
    inside.wait();
    delete clip;  // returns only once the warm has let go
    EXPECT_EQ(finished.load(), 1);
    worker.join();
    EXPECT_FALSE(ref.with_clip([](Clip&) { ADD_FAILURE() << "ended clip reached"; }));
    EXPECT_FALSE(ClipRef().with_clip([](Clip&) {}));
}

}  // namespace
}  // namespace pet::media
