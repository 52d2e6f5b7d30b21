// The decode fan-out hub: rings that drop their oldest frame, feed sessions
// that never block and abort on a stall, the roles the hub hands out, the
// shared pace, handover and release; and two real clips over one
// file sharing one decoder until the publisher stops.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QTest>

#include "pet/media/decode_fanout_hub.h"
#include "pet/media/gif_clip.h"
#include "pet/media/spawn_funnel.h"
#include "pet/media/webm_clip.h"
#include "tests/media/webm_fixture.h"
#include "tests/support/temp_data_dir.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int WAIT_MS = 20000;

// A clock that moves only when the test says so.
struct ManualClock {
    std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    std::shared_ptr<std::atomic<long long>> ms = std::make_shared<std::atomic<long long>>(0);

    FanoutClock clock() const {
        return [base = base, ms = ms] { return base + milliseconds(ms->load()); };
    }
    void advance(long long by) { ms->fetch_add(by); }
};

QByteArray frame_bytes(int index) {
    return QByteArray(16, char(index));
}

// A whole play from frame 0 to the last, in order. A player that falls
// behind its timeline on a loaded machine skips frames but never reorders
// them nor starts elsewhere.
::testing::AssertionResult whole_play_in_order(const std::vector<int>& frames, int n) {
    if (frames.empty() || frames.front() != 0 || frames.back() != n - 1) {
        return ::testing::AssertionFailure() << "does not run from 0 to " << n - 1;
    }
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] <= frames[i - 1]) {
            return ::testing::AssertionFailure()
                   << "frame " << frames[i] << " after " << frames[i - 1];
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<int> drain_indices(FanoutRing& ring) {
    std::vector<int> out;
    while (auto item = ring.pop().item) {
        out.push_back(item->source_index);
    }
    return out;
}

// --- rings, sink, sessions ----------------------------------------------------

TEST(FanoutRing, HoldsTheLastFourAndRemembersTheLastPush) {
    FanoutRing ring;
    EXPECT_EQ(ring.last_pushed(), -1);
    for (int i = 0; i < 5; ++i) {
        ring.push(frame_bytes(i), i);
    }
    EXPECT_EQ(ring.last_pushed(), 4);
    EXPECT_EQ(drain_indices(ring), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ring.pop().last_pushed, 4);
}

TEST(FanoutSourceSink, FeedsAttachedRingsOnlyWhileOpen) {
    FanoutSourceSink sink;
    auto a = std::make_shared<FanoutRing>();
    auto b = std::make_shared<FanoutRing>();
    sink.attach(a);
    sink.attach(a);  // once only
    sink.attach(b);
    sink.on_frame(frame_bytes(0), 0);
    sink.detach(b);
    sink.on_frame(frame_bytes(1), 1);
    sink.close();
    sink.on_frame(frame_bytes(2), 2);
    sink.attach(b);  // closed: refused
    sink.on_frame(frame_bytes(3), 3);

    EXPECT_EQ(drain_indices(*a), (std::vector<int>{0, 1}));
    EXPECT_EQ(drain_indices(*b), (std::vector<int>{0}));
    EXPECT_EQ(sink.attached(), 0u);
}

TEST(FanoutFeedSession, DeliversInOrderAndEndsWithoutTheFrameWhenTheIndexGoesBack) {
    auto ring = std::make_shared<FanoutRing>();
    FanoutFeedSession session(ring, ManualClock{}.clock());
    EXPECT_EQ(session.poll().kind, FeedKind::Nothing);

    ring->push(frame_bytes(94), 94);
    ring->push(frame_bytes(95), 95);
    ring->push(frame_bytes(0), 0);
    ring->push(frame_bytes(1), 1);
    std::vector<std::pair<FeedKind, int>> got;
    for (FeedPoll p = session.poll(); p.kind != FeedKind::Nothing; p = session.poll()) {
        got.emplace_back(p.kind, p.kind == FeedKind::Frame ? p.source_index : -1);
        if (p.kind == FeedKind::Frame) {
            EXPECT_EQ(p.frame, frame_bytes(p.source_index));
        }
    }
    const std::vector<std::pair<FeedKind, int>> expected{
        {FeedKind::Frame, 94}, {FeedKind::Frame, 95}, {FeedKind::End, -1}, {FeedKind::Frame, 1}};
    EXPECT_EQ(got, expected);
}

TEST(FanoutFeedSession, WatchdogAbortsAfterTheBudgetWithoutFrameOrEnd) {
    ManualClock clock;
    auto ring = std::make_shared<FanoutRing>();
    FanoutFeedSession session(ring, clock.clock());

    clock.advance(WATCHDOG_BUDGET_MS);
    EXPECT_EQ(session.poll().kind, FeedKind::Nothing);  // at the deadline, not past it
    ring->push(frame_bytes(3), 3);
    EXPECT_EQ(session.poll().kind, FeedKind::Frame);  // a delivery moves the deadline
    clock.advance(WATCHDOG_BUDGET_MS - 100);
    session.reset_stall();  // and so does a throttled reader's wait
    clock.advance(WATCHDOG_BUDGET_MS);
    EXPECT_EQ(session.poll().kind, FeedKind::Nothing);

    clock.advance(1);
    for (int i = 0; i < 2; ++i) {  // and at every later poll, frames or not
        const FeedPoll p = session.poll();
        EXPECT_EQ(p.kind, FeedKind::Abort);
        EXPECT_EQ(p.reason, FeedAbortReason::Watchdog);
        ring->push(frame_bytes(4), 4);
    }
}

TEST(FanoutFeedSession, AbortWinsOverQueuedFramesAndKeepsItsFirstReason) {
    auto ring = std::make_shared<FanoutRing>();
    auto session = std::make_shared<FanoutFeedSession>(ring, ManualClock{}.clock());
    FanoutFeed feed(session);
    EXPECT_TRUE(feed.ready());
    EXPECT_EQ(feed.budget_ms(), FEED_BUDGET_MS);
    EXPECT_EQ(feed.result(), session);

    ring->push(frame_bytes(0), 0);
    session->abort(FeedAbortReason::Handover);
    session->abort(FeedAbortReason::StopAll);
    const FeedPoll p = session->poll();
    EXPECT_EQ(p.kind, FeedKind::Abort);
    EXPECT_EQ(p.reason, FeedAbortReason::Handover);

    feed.expire();
    feed.expire();
    EXPECT_TRUE(feed.expired());
    EXPECT_EQ(ring->size(), 0u);
}

// --- the hub over clips that are never started ------------------------------------

// Unstarted clips: "alive" comes from the soft-park flag, the hooks are
// read back from the clip's core, and no decoder ever runs.
class HubTest : public pet::testing::DataDirTest {
  protected:
    std::unique_ptr<WebMClip> clip(const QString& file = "idle.webm") {
        auto made = std::make_unique<WebMClip>(data_.root() / file.toStdString());
        made->set_soft_parked(true);
        return made;
    }
    static std::shared_ptr<FanoutFeedSession> session_of(const WebMClip& clip) {
        const auto feed = clip.core()->feed_source();
        return feed ? std::dynamic_pointer_cast<FanoutFeedSession>(feed->result()) : nullptr;
    }
    static bool hooks_clear(const WebMClip& clip) {
        return !clip.core()->publish_sink() && !clip.core()->feed_source();
    }
    QString asset(const WebMClip& clip) const { return *clip.path(); }

    ManualClock clock_;
    DecodeFanoutHub hub_{true, clock_.clock()};
};

TEST_F(HubTest, RolesFollowHooksAndSpeed) {
    auto a = clip();
    auto b = clip();
    auto faster = clip();
    faster->set_playback_speed(1.5);
    GifClip gif(data_.root() / "idle.gif");
    DecodeFanoutHub off(false);

    EXPECT_EQ(off.shareable_start("idle", a.get()), ShareRole::Local);
    EXPECT_EQ(hub_.shareable_start("idle", &gif), ShareRole::Local);
    EXPECT_EQ(hub_.shareable_start("idle", a.get()), ShareRole::Publish);
    EXPECT_EQ(hub_.shareable_start("idle", b.get()), ShareRole::Feed);
    EXPECT_EQ(hub_.shareable_start("idle", faster.get()), ShareRole::Local);
    EXPECT_EQ(hub_.shareable_start("idle", a.get()),
              ShareRole::Publish);  // its window starts it again

    EXPECT_TRUE(a->core()->publish_sink());
    EXPECT_FALSE(a->core()->feed_source());
    EXPECT_FALSE(b->core()->publish_sink());
    EXPECT_TRUE(session_of(*b));
    EXPECT_TRUE(hooks_clear(*faster));
    const auto state = hub_.source_state(asset(*a));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->publisher, a.get());
    EXPECT_EQ(state->subscribers, (std::vector<const Clip*>{b.get()}));

    // The sink of the publisher feeds the subscriber's session.
    a->core()->publish_sink()->on_frame(frame_bytes(7), 7);
    EXPECT_EQ(session_of(*b)->poll().source_index, 7);
}

TEST_F(HubTest, PaceIsTheSmallestWishAndGoesBackToTheWindowOnRelease) {
    auto a = clip();
    auto b = clip();
    a->set_decode_throttle(2);
    ASSERT_EQ(hub_.shareable_start("idle", a.get()), ShareRole::Publish);
    EXPECT_FALSE(a->decode_pace_external());
    ASSERT_EQ(hub_.shareable_start("idle", b.get()), ShareRole::Feed);
    EXPECT_TRUE(a->decode_pace_external());
    EXPECT_EQ(a->decode_throttle_divisor(), 1);

    hub_.report_desired_throttle(b.get(), 2);
    EXPECT_EQ(a->decode_throttle_divisor(), 2);
    hub_.report_desired_throttle(a.get(), 0);  // at least 1
    EXPECT_EQ(a->decode_throttle_divisor(), 1);
    hub_.report_desired_throttle(a.get(), 3);
    EXPECT_EQ(a->decode_throttle_divisor(), 2);

    hub_.shareable_end("idle", b.get(), true);
    EXPECT_FALSE(hub_.source_state(asset(*a)));
    EXPECT_FALSE(a->decode_pace_external());
    EXPECT_TRUE(hooks_clear(*a));
    EXPECT_TRUE(hooks_clear(*b));
}

TEST_F(HubTest, InterruptedPublisherHandsOverToTheOldestSubscriber) {
    auto a = clip();
    auto b = clip();
    auto c = clip();
    hub_.shareable_start("idle", a.get());
    hub_.shareable_start("idle", b.get());
    hub_.shareable_start("idle", c.get());
    const auto b_session = session_of(*b);
    const auto c_session = session_of(*c);
    a->core()->publish_sink()->on_frame(frame_bytes(40), 40);
    ASSERT_EQ(c_session->poll().source_index, 40);

    hub_.shareable_end("idle", a.get(), false);

    EXPECT_EQ(b_session->poll().reason, FeedAbortReason::Handover);
    EXPECT_TRUE(hooks_clear(*a));
    EXPECT_FALSE(a->decode_pace_external());
    EXPECT_TRUE(b->core()->publish_sink());
    EXPECT_FALSE(b->core()->feed_source());
    EXPECT_TRUE(b->decode_pace_external());
    const auto state = hub_.source_state(asset(*a));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->publisher, b.get());
    EXPECT_EQ(state->subscribers, (std::vector<const Clip*>{c.get()}));

    // B decodes from frame 0 for C, whose play ends on the step back.
    b->core()->publish_sink()->on_frame(frame_bytes(0), 0);
    EXPECT_EQ(c_session->poll().kind, FeedKind::End);
    b->core()->publish_sink()->on_frame(frame_bytes(1), 1);
    EXPECT_EQ(c_session->poll().source_index, 1);
}

// A publisher whose play ended leaves for another animation: its
// subscribers' next plays would wait for frames nobody decodes, so the
// oldest takes over at once and feeds the rest, and a later start joins it.
TEST_F(HubTest, PublisherLeavingAfterItsPlayHandsOverToo) {
    auto a = clip();
    auto b = clip();
    auto c = clip();
    auto d = clip();
    hub_.shareable_start("idle", a.get());
    hub_.shareable_start("idle", b.get());
    hub_.shareable_start("idle", c.get());
    const auto b_session = session_of(*b);
    const auto c_session = session_of(*c);

    hub_.shareable_end("idle", a.get(), true);
    EXPECT_EQ(b_session->poll().reason, FeedAbortReason::Handover);
    EXPECT_FALSE(c_session->aborted());
    EXPECT_TRUE(hooks_clear(*a));
    EXPECT_EQ(hub_.source_state(asset(*a))->publisher, b.get());
    b->core()->publish_sink()->on_frame(frame_bytes(0), 0);
    EXPECT_EQ(c_session->poll().source_index, 0);

    EXPECT_EQ(hub_.shareable_start("idle", d.get()), ShareRole::Feed);
    EXPECT_EQ(hub_.source_state(asset(*a))->subscribers,
              (std::vector<const Clip*>{c.get(), d.get()}));
}

TEST_F(HubTest, PublisherThatIsNoLongerAliveIsReplacedByTheNextStart) {
    auto a = clip();
    auto b = clip();
    auto c = clip();
    hub_.shareable_start("idle", a.get());
    hub_.shareable_start("idle", b.get());
    const auto b_session = session_of(*b);

    a->set_soft_parked(false);  // stopped without telling the hub
    EXPECT_EQ(hub_.shareable_start("idle", c.get()), ShareRole::Publish);
    EXPECT_EQ(b_session->poll().reason, FeedAbortReason::Disband);
    EXPECT_TRUE(hooks_clear(*a));
    EXPECT_EQ(hub_.source_state(asset(*a))->publisher, c.get());

    // A publisher deleted while registered counts as gone too.
    a.reset();
    c.reset();
    EXPECT_EQ(hub_.shareable_start("idle", b.get()), ShareRole::Publish);
}

TEST_F(HubTest, SubscriberStartingAgainGetsAFreshSessionInItsPlace) {
    auto a = clip();
    auto b = clip();
    auto c = clip();
    hub_.shareable_start("idle", a.get());
    hub_.shareable_start("idle", b.get());
    hub_.shareable_start("idle", c.get());
    const auto sink = a->core()->publish_sink();
    sink->on_frame(frame_bytes(47), 47);
    const auto old_session = session_of(*b);
    ASSERT_EQ(old_session->poll().source_index, 47);

    // Its window replays the idle under the same registration.
    EXPECT_EQ(hub_.shareable_start("idle", b.get()), ShareRole::Feed);
    EXPECT_NE(session_of(*b), old_session);
    EXPECT_EQ(hub_.source_state(asset(*a))->subscribers,
              (std::vector<const Clip*>{b.get(), c.get()}));

    // The new play opens on the publisher's next frame, whatever the old
    // play's last index was; the old ring is fed no more.
    sink->on_frame(frame_bytes(0), 0);
    const FeedPoll p = session_of(*b)->poll();
    EXPECT_EQ(p.kind, FeedKind::Frame);
    EXPECT_EQ(p.source_index, 0);
    EXPECT_EQ(old_session->poll().kind, FeedKind::Nothing);

    hub_.shareable_end("idle", b.get(), true);
    EXPECT_EQ(hub_.source_state(asset(*a))->subscribers, (std::vector<const Clip*>{c.get()}));
}

TEST_F(HubTest, StopAllAbortsEverySubscriberAndUnknownClipsOnlyLoseTheirHooks) {
    auto a = clip();
    auto b = clip();
    auto other = clip("other.webm");
    auto stranger = clip("stranger.webm");
    hub_.shareable_start("idle", a.get());
    hub_.shareable_start("idle", b.get());
    hub_.shareable_start("walk", other.get());
    const auto b_session = session_of(*b);
    stranger->set_publish_sink(std::make_shared<FanoutSourceSink>());

    hub_.shareable_end("idle", stranger.get(), false);
    EXPECT_TRUE(hooks_clear(*stranger));
    EXPECT_TRUE(hub_.source_state(asset(*a)));

    a->set_decode_throttle(2);
    hub_.stop_all();
    hub_.stop_all();
    EXPECT_EQ(b_session->poll().reason, FeedAbortReason::StopAll);
    for (const WebMClip* c : {a.get(), b.get(), other.get()}) {
        EXPECT_TRUE(hooks_clear(*c));
        EXPECT_FALSE(c->decode_pace_external());
    }
    EXPECT_FALSE(hub_.source_state(asset(*a)));
    EXPECT_FALSE(hub_.source_state(asset(*other)));
}

// --- two real clips over one file -------------------------------------------------

class SharedDecodeTest : public pet::testing::DataDirTest {
  protected:
    static constexpr int N = 48;
    fs::path clip_path_ =
        pet::media::testing::make_clip(pet::media::testing::clip_dir(), "box48.webm", N);
};

TEST_F(SharedDecodeTest, SubscriberSharesTheDecoderThenFallsBackFromFrameZeroOnAStall) {
    ManualClock clock;
    DecodeFanoutHub hub(true, clock.clock());
    WebMClip a(clip_path_);
    WebMClip b(clip_path_);
    a.warm_meta();
    b.warm_meta();
    std::vector<int> b_frames;
    int b_finished = 0;
    QObject::connect(&b, &Clip::frameChanged, [&](int index) { b_frames.push_back(index); });
    QObject::connect(&b, &Clip::finished, [&] { ++b_finished; });
    const long long decoders_before = spawn_counts().ff_spawn_dec;

    ASSERT_EQ(hub.shareable_start("idle", &a), ShareRole::Publish);
    ASSERT_TRUE(a.start());
    ASSERT_EQ(hub.shareable_start("idle", &b), ShareRole::Feed);
    ASSERT_TRUE(b.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return b_frames.size() >= 3; }, WAIT_MS));
    EXPECT_EQ(b.decoder_pid(), 0);
    EXPECT_EQ(spawn_counts().ff_spawn_dec, decoders_before + 1);

    // The publisher stops without a word to the hub (a crash, a park).
    a.stop();
    const std::size_t fed = b_frames.size();
    clock.advance(WATCHDOG_BUDGET_MS - 100);
    QTest::qWait(200);
    EXPECT_EQ(b.decoder_pid(), 0);
    EXPECT_EQ(spawn_counts().ff_spawn_dec, decoders_before + 1);

    // Frames the publisher queued before it stopped can still reach B on a
    // loaded machine, each restarting the stall budget: the clock moves on
    // until the watchdog sends B to its own decoder.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock.advance(200);
            return spawn_counts().ff_spawn_dec > decoders_before + 1;
        },
        WAIT_MS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b_finished > 0; }, WAIT_MS));
    EXPECT_EQ(spawn_counts().ff_spawn_dec, decoders_before + 2);
    ASSERT_GE(b_frames.size(), fed);
    std::vector<int> after(b_frames.begin() + static_cast<long>(fed), b_frames.end());
    // Whatever was still queued from the feed, then the whole play from 0.
    const auto zero = std::find(after.begin(), after.end(), 0);
    ASSERT_NE(zero, after.end());
    EXPECT_TRUE(whole_play_in_order(std::vector<int>(zero, after.end()), N));

    hub.shareable_end("idle", &b, true);
    hub.shareable_end("idle", &a, false);
    a.cleanup();
    b.cleanup();
}

TEST_F(SharedDecodeTest, InterruptedPublisherHandsTheDecodeToTheOldestSubscriber) {
    ManualClock clock;  // frozen: no watchdog, however slow the machine
    DecodeFanoutHub hub(true, clock.clock());
    WebMClip a(clip_path_);
    WebMClip b(clip_path_);
    WebMClip c(clip_path_);
    std::vector<int> b_frames;
    std::vector<int> c_frames;
    int c_finished = 0;
    for (WebMClip* clip : {&a, &b, &c}) {
        clip->warm_meta();
    }
    QObject::connect(&b, &Clip::frameChanged, [&](int index) { b_frames.push_back(index); });
    QObject::connect(&c, &Clip::frameChanged, [&](int index) { c_frames.push_back(index); });
    QObject::connect(&c, &Clip::finished, [&] { ++c_finished; });
    const long long decoders_before = spawn_counts().ff_spawn_dec;

    ASSERT_EQ(hub.shareable_start("idle", &a), ShareRole::Publish);
    ASSERT_TRUE(a.start());
    ASSERT_EQ(hub.shareable_start("idle", &b), ShareRole::Feed);
    ASSERT_TRUE(b.start());
    ASSERT_EQ(hub.shareable_start("idle", &c), ShareRole::Feed);
    ASSERT_TRUE(c.start());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return c_frames.size() >= 3 && b_frames.size() >= 3; }, WAIT_MS));
    EXPECT_EQ(spawn_counts().ff_spawn_dec, decoders_before + 1);

    // Its window switches away mid-play.
    hub.shareable_end("idle", &a, false);
    a.stop();
    const std::size_t b_fed = b_frames.size();

    // B decodes from frame 0 and feeds C, whose play ends on the step back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c_finished > 0; }, WAIT_MS));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !b_frames.empty() && b_frames.back() == N - 1; }, WAIT_MS));
    EXPECT_EQ(spawn_counts().ff_spawn_dec, decoders_before + 2);
    EXPECT_EQ(c.decoder_pid(), 0);
    const std::vector<int> after(b_frames.begin() + static_cast<long>(b_fed), b_frames.end());
    const auto zero = std::find(after.begin(), after.end(), 0);
    ASSERT_NE(zero, after.end());
    EXPECT_TRUE(whole_play_in_order(std::vector<int>(zero, after.end()), N));

    hub.shareable_end("idle", &c, true);
    hub.shareable_end("idle", &b, true);
    EXPECT_FALSE(hub.source_state(*b.path()));
    for (WebMClip* clip : {&a, &b, &c}) {
        clip->cleanup();
    }
}

}  // namespace
}  // namespace pet::media
