// Background warming: batches of fake clips for the worker rules, and
// libraries of small WebM characters for the timers and the warm owner.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "pet/media/library_warming.h"
#include "pet/media/movie_library.h"
#include "pet/media/shared_first_frames.h"
#include "pet/media/webm_clip.h"
#include "pet/media/webm_core.h"
#include "tests/media/webm_fixture.h"
#include "tests/support/captured_log.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;

constexpr int WAIT_MS = 60000;

// Records what warming asks of it, in one log shared by a batch's clips.
class FakeClip final : public Clip {
  public:
    struct Journal {
        std::mutex lock;
        std::vector<std::string> calls;
        void add(std::string call) {
            std::lock_guard guard(lock);
            calls.push_back(std::move(call));
        }
        std::vector<std::string> snapshot() {
            std::lock_guard guard(lock);
            return calls;
        }
    };

    FakeClip(std::string name, std::shared_ptr<Journal> journal)
        : name_(std::move(name)), journal_(std::move(journal)) {}
    ~FakeClip() override { end_leases(); }

    bool start() override { return true; }
    void stop() override {}
    bool jumpToFrame(int) override { return true; }
    int frameCount() const override { return 1; }
    double duration() const override { return 0.0; }
    int currentFrameNumber() const override { return 0; }
    QPixmap currentPixmap() const override { return {}; }
    void warm_meta() override { journal_->add("meta " + name_); }
    void warm_first_frame() override { journal_->add("ff " + name_); }
    void clear_display_frame() override {
        if (fail_clear)
            throw std::runtime_error("broken");
        journal_->add("clear " + name_);
    }
    std::optional<QString> path() const override {
        return file ? file : QString::fromStdString("/x/" + name_);
    }
    bool is_running() const override { return running; }
    bool soft_parked() const override { return parked; }
    bool first_frame_warm_adoptable() const override { return adoptable; }
    bool first_frame_warm_trivial() const override { return trivial; }

    bool running = false;
    bool parked = false;
    bool adoptable = false;
    bool trivial = false;
    bool fail_clear = false;
    std::optional<QString> file;  // a real source, which a peer's frame can be shared for

  private:
    std::string name_;
    std::shared_ptr<Journal> journal_;
};

struct FakeBatch {
    std::shared_ptr<FakeClip::Journal> journal = std::make_shared<FakeClip::Journal>();
    std::vector<std::unique_ptr<FakeClip>> clips;
    WarmState state;

    FakeClip& add(const std::string& name) {
        clips.push_back(std::make_unique<FakeClip>(name, journal));
        return *clips.back();
    }
    WarmBatch batch(int workers, bool first_frames) {
        WarmBatch out;
        for (const auto& clip : clips)
            out.items.push_back({ClipRef(clip.get()), clip->path(),
                                 clip->first_frame_warm_adoptable(),
                                 clip->first_frame_warm_trivial()});
        out.workers = workers;
        out.first_frames = first_frames;
        out.generation = state.generation.load();
        return out;
    }
};

std::size_t count_prefix(const std::vector<std::string>& calls, const std::string& prefix) {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
}

TEST(WarmBatch, MetadataOfEveryClipComesBeforeAnyFirstFrame) {
    struct Case {
        int workers;
        bool first_frames;
    };
    for (const Case c : {Case{1, true}, Case{3, true}, Case{3, false}}) {
        FakeBatch fake;
        for (int i = 0; i < 7; ++i)
            fake.add("c" + std::to_string(i));
        warm_batch(fake.state, fake.batch(c.workers, c.first_frames));
        const std::vector<std::string> calls = fake.journal->snapshot();
        EXPECT_EQ(count_prefix(calls, "meta "), 7u) << c.workers;
        EXPECT_EQ(count_prefix(calls, "ff "), c.first_frames ? 7u : 0u) << c.workers;
        const auto first_ff = std::find_if(
            calls.begin(), calls.end(), [](const auto& call) { return call.rfind("ff ", 0) == 0; });
        EXPECT_EQ(count_prefix({first_ff, calls.end()}, "meta "), 0u) << c.workers;
    }
}

// A held interaction stops the batch before its next clip; a pause then
// makes the batch stale and every remaining clip is skipped.
TEST(WarmBatch, YieldsToInteractionsAndGivesUpOnPause) {
    for (const bool pause : {false, true}) {
        FakeBatch fake;
        fake.add("a");
        fake.add("b");
        WarmBatch batch = fake.batch(1, true);
        batch.yield_to_interaction = true;
        fake.state.holders = 1;
        std::thread worker([&] { warm_batch(fake.state, batch); });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_TRUE(fake.journal->snapshot().empty());
        if (pause) {
            fake.state.paused.store(true);
            fake.state.generation.fetch_add(1);
        } else {
            std::lock_guard guard(fake.state.interaction_lock);
            fake.state.holders = 0;
        }
        fake.state.interaction_cleared.notify_all();
        worker.join();
        EXPECT_EQ(fake.journal->snapshot().size(), pause ? 0u : 4u);
    }
}

// A warm peer skips trivial first frames and, for adoptable ones, waits for
// the owner's decode of the same source: until it is shared (long before a
// long bound), or else up to the bound and no longer; then it decodes on
// its own.
TEST(WarmBatch, PeerSkipsTrivialFirstFramesAndWaitsBoundedForAdoptableOnes) {
    QTemporaryDir tmp;
    constexpr double SHARED_AFTER_S = 0.2;
    constexpr double BOUND_S = 0.3;
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        const fs::path source =
            fs::path(tmp.path().toStdString()) / (shared ? "shared.webm" : "alone.webm");
        std::ofstream(source) << "a clip";
        FakeBatch fake;
        fake.add("seq").trivial = true;
        FakeClip& webm = fake.add("webm");
        webm.adoptable = true;
        webm.file = QString::fromStdString(source.string());
        fake.add("gif");
        fake.state.peer.store(true);
        WarmBatch batch = fake.batch(1, true);
        batch.peer_wait_s = shared ? 600.0 : BOUND_S;
        const auto started = std::chrono::steady_clock::now();
        std::thread owner([&] {
            if (!shared)
                return;
            std::this_thread::sleep_for(std::chrono::duration<double>(SHARED_AFTER_S));
            SharedFirstFrames::instance().share_first_frame(source,
                                                            QImage(4, 4, QImage::Format_ARGB32));
        });
        warm_batch(fake.state, batch);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        owner.join();
        const std::vector<std::string> calls = fake.journal->snapshot();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.end()),
                  (std::vector<std::string>{"ff webm", "ff gif"}));
        EXPECT_GE(took, shared ? SHARED_AFTER_S : BOUND_S);
        EXPECT_LT(took, 60.0);
    }
}

TEST(WarmBatch, IdleTrimLeavesPlayingAndParkedFramesAndSurvivesAFailingClip) {
    pet::testing::CapturedLog log;
    FakeBatch fake;
    fake.add("playing").running = true;
    fake.add("parked").parked = true;
    fake.add("broken").fail_clear = true;
    fake.add("idle");
    std::vector<Clip*> clips;
    for (const auto& clip : fake.clips)
        clips.push_back(clip.get());
    EXPECT_EQ(release_idle_frames_of(clips), 0u);
    EXPECT_EQ(fake.journal->snapshot(), std::vector<std::string>{"clear idle"});
    EXPECT_EQ(log.count_containing("回收 /x/broken 的残留帧失败"), 1);
}

// A small WebM character: idle "stand", click "poke", move "walk".
struct Character {
    QTemporaryDir tmp;
    std::string id;
    fs::path videos;

    explicit Character(std::string character_id) : id(std::move(character_id)) {
        videos = fs::path(tmp.path().toStdString()) / id / "videos";
        int frames = 4;
        for (const auto& [folder, name] :
             {std::pair{"idle", "stand"}, {"click", "poke"}, {"move", "walk"}}) {
            fs::create_directories(videos / folder);
            const fs::path made = testing::make_clip(
                testing::clip_dir(), "warm-full-" + std::to_string(frames) + ".webm", frames,
                "640x360");
            fs::copy_file(made, videos / folder / (std::string(name) + ".webm"));
            ++frames;
        }
    }

    MovieLibraryOptions options(int low_delay_ms = 200) const {
        MovieLibraryOptions options;
        options.character_id = id;
        options.asset_dir = videos;
        options.warm_timing.low_priority_delay_ms = low_delay_ms;
        return options;
    }
};

bool has_clip(const MovieLibrary& library, const std::string& name) {
    return library.movies().count(name) != 0;
}

// Three pets of one character build and warm the low-priority pool once.
// When the owner's pet exits, a sibling takes the token and starts its own
// pass after the delay.
TEST(LibraryWarming, OneLowPassPerCharacterAndTheTokenPassesToASibling) {
    Character character("trio");
    constexpr int DELAY_MS = 1000;
    auto owner = std::make_unique<MovieLibrary>(nullptr, character.options(DELAY_MS));
    MovieLibrary second(nullptr, character.options(DELAY_MS));
    MovieLibrary third(nullptr, character.options(DELAY_MS));
    QSignalSpy owner_batches(owner.get(), &MovieLibrary::low_warm_batch_finished);
    QSignalSpy second_batches(&second, &MovieLibrary::low_warm_batch_finished);
    QSignalSpy third_batches(&third, &MovieLibrary::low_warm_batch_finished);
    for (MovieLibrary* library : {owner.get(), &second, &third}) {
        library->schedule_high_priority_warm();
        library->schedule_low_priority_warm();
    }
    EXPECT_FALSE(owner->warming().warm_peer());
    EXPECT_TRUE(second.warming().warm_peer());
    EXPECT_TRUE(third.warming().warm_peer());
    EXPECT_FALSE(second.warming().low_timer_active());

    ASSERT_TRUE(owner_batches.wait(WAIT_MS));
    EXPECT_TRUE(owner->warming().low_pool_done());
    EXPECT_TRUE(has_clip(*owner, "stand") && has_clip(*owner, "walk"));
    QTest::qWait(DELAY_MS + 200);  // past the peers' would-be delay
    EXPECT_EQ(owner_batches.count(), 1);
    EXPECT_EQ(second_batches.count() + third_batches.count(), 0);
    EXPECT_FALSE(has_clip(second, "stand") || has_clip(third, "stand"));

    owner->shutdown();
    EXPECT_TRUE(owner->warming().shut_down());
    EXPECT_FALSE(second.warming().warm_peer());
    EXPECT_TRUE(second.warming().low_timer_active());
    EXPECT_GT(second.warming().low_timer_remaining_ms(), 0);
    EXPECT_FALSE(has_clip(second, "stand"));
    EXPECT_TRUE(third.warming().warm_peer());
    owner.reset();

    ASSERT_TRUE(second_batches.wait(WAIT_MS));
    EXPECT_TRUE(has_clip(second, "stand") && has_clip(second, "walk"));
    EXPECT_TRUE(second.warming().low_pool_done());
    EXPECT_EQ(third_batches.count(), 0);
}

TEST(LibraryWarming, InteractionTokensFromBeforeAPauseAreIgnored) {
    Character character("tokens");
    MovieLibrary library(nullptr, character.options());
    const std::uint64_t before = library.begin_interaction();
    library.begin_interaction();
    EXPECT_EQ(library.warming().interaction_holders(), 2);
    library.pause_warm();
    EXPECT_EQ(library.warming().interaction_holders(), 0);
    const std::uint64_t after = library.begin_interaction();
    EXPECT_NE(after, before);
    library.end_interaction(before);  // late release: already dropped
    EXPECT_EQ(library.warming().interaction_holders(), 1);
    library.end_interaction(after);
    library.end_interaction();
    library.end_interaction(after);
    EXPECT_EQ(library.warming().interaction_holders(), 0);
}

// The user's switch and the pause for a hidden pet are separate: enabling a
// hidden pet's library leaves it paused until it is shown.
TEST(LibraryWarming, EnablingAHiddenPetKeepsItPausedUntilResumed) {
    Character character("switch");
    MovieLibraryOptions options = character.options();
    options.prewarm_enabled = false;
    MovieLibrary library(nullptr, options);
    EXPECT_FALSE(library.warm_allowed());
    EXPECT_FALSE(library.warming().paused());
    library.schedule_low_priority_warm();
    EXPECT_FALSE(library.warming().low_timer_active());

    library.set_prewarm_enabled(true, false);
    EXPECT_TRUE(library.warm_allowed());  // built off: never paused
    library.set_prewarm_enabled(false);
    EXPECT_TRUE(library.warming().paused());
    library.set_prewarm_enabled(true, false);
    EXPECT_FALSE(library.warm_allowed());
    EXPECT_FALSE(library.warming().low_timer_active());

    library.resume_warm();
    EXPECT_TRUE(library.warm_allowed());
    EXPECT_TRUE(library.warming().low_timer_active());
}

// The high-priority pass waits its jitter first; a pause in that time
// leaves every clip untouched.
TEST(LibraryWarming, PauseDuringTheHighPriorityJitterWarmsNothing) {
    for (const bool pause : {true, false}) {
        Character character(pause ? "jitter-paused" : "jitter-run");
        MovieLibraryOptions options = character.options();
        options.warm_timing.jitter_s = [] { return 0.3; };
        MovieLibrary library(nullptr, options);
        auto* poke = qobject_cast<WebMClip*>(library.movie("poke"));
        ASSERT_NE(poke, nullptr);
        ASSERT_EQ(poke->core()->frame_count(), 0);
        library.schedule_high_priority_warm();
        if (pause) {
            library.pause_warm();
            QTest::qWait(800);
            EXPECT_EQ(poke->core()->frame_count(), 0);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return poke->core()->frame_count() > 0; }, WAIT_MS));
        }
    }
}

// No clip is built while the user holds the pet; the pass follows soon
// after the interaction ends, not a whole delay later.
TEST(LibraryWarming, TheLowPassWaitsOutAnInteraction) {
    Character character("held");
    MovieLibrary library(nullptr, character.options(10));
    QSignalSpy batches(&library, &MovieLibrary::low_warm_batch_finished);
    library.begin_interaction();
    library.schedule_low_priority_warm();
    QTest::qWait(300);
    EXPECT_FALSE(has_clip(library, "stand"));
    EXPECT_EQ(batches.count(), 0);
    library.end_interaction();
    ASSERT_TRUE(batches.wait(WAIT_MS));
    EXPECT_TRUE(has_clip(library, "stand") && has_clip(library, "walk"));
}

// Takes an interaction as soon as the low pass builds its first clip, so
// that its batch starts and then waits for the interaction to end.
class HoldOnFirstClip final : public QObject {
  public:
    explicit HoldOnFirstClip(MovieLibrary& library) : library_(library) {
        library.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && !held_ &&
            qobject_cast<Clip*>(static_cast<QChildEvent*>(event)->child()) != nullptr) {
            held_ = true;
            library_.begin_interaction();
        }
        return false;
    }

  private:
    MovieLibrary& library_;
    bool held_ = false;
};

// A pause and resume while a batch is in flight: the batch ends stale, the
// pass is repeated after it, and never two batches at once.
TEST(LibraryWarming, ABatchGoneStaleInAQuickPauseIsRepeated) {
    Character character("stale");
    MovieLibrary library(nullptr, character.options(10));
    QSignalSpy batches(&library, &MovieLibrary::low_warm_batch_finished);
    HoldOnFirstClip hold(library);
    library.schedule_low_priority_warm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return library.warming().low_batch_in_flight(); }, WAIT_MS));
    library.pause_warm();  // drops the interaction: the batch leaves stale
    library.resume_warm();
    ASSERT_TRUE(batches.count() > 0 || batches.wait(WAIT_MS));
    EXPECT_EQ(batches.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return batches.count() == 2; }, WAIT_MS));
    EXPECT_TRUE(library.warming().low_pool_done());
    QTest::qWait(200);
    EXPECT_EQ(batches.count(), 2);
}

// A sibling switched off when the owner left got no token then; it takes
// the token once it is shown again.
TEST(LibraryWarming, APeerWhoseOwnerLeftTakesTheTokenOnResume) {
    Character character("resumed");
    auto owner = std::make_unique<MovieLibrary>(nullptr, character.options());
    MovieLibrary sibling(nullptr, character.options());
    owner->schedule_low_priority_warm();
    sibling.schedule_low_priority_warm();
    EXPECT_TRUE(sibling.warming().warm_peer());
    sibling.set_prewarm_enabled(false);
    owner.reset();
    EXPECT_TRUE(sibling.warming().warm_peer());
    sibling.set_prewarm_enabled(true, false);
    EXPECT_FALSE(sibling.warming().low_timer_active());
    sibling.resume_warm();
    EXPECT_FALSE(sibling.warming().warm_peer());
    EXPECT_TRUE(sibling.warming().low_timer_active());
}

// A stopped clip whose reader is gone still holds the frames it had decoded
// ahead; the trim frees them.
TEST(LibraryWarming, TheTrimFreesTheFramesAStoppedClipStillQueues) {
    Character character("queued");
    fs::copy_file(testing::make_clip(testing::clip_dir(), "warm-full-30.webm", 30, "640x360"),
                  character.videos / "idle" / "long.webm");
    MovieLibrary library(nullptr, character.options());
    auto* clip = qobject_cast<WebMClip*>(library.movie("long"));
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->start());
    // No event loop here: nothing consumes the queue while it fills.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (clip->queued_frames() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clip->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clip->reader_alive(); }, WAIT_MS));
    const std::size_t queued = clip->queued_frames();
    ASSERT_GT(queued, 0u);
    EXPECT_EQ(library.release_idle_frames(), queued * WEBM_FRAME_BYTES);
    EXPECT_EQ(clip->queued_frames(), 0u);
}

// A predicted next animation gets its first frame decoded ahead; a hidden
// pet builds and warms nothing for it.
TEST(LibraryWarming, PredictedWarmDecodesTheFirstFrameOnlyWhileRunning) {
    Character character("predicted");
    MovieLibrary library(nullptr, character.options());
    EXPECT_THROW(library.warm_predicted("absent"), MissingAnimationError);
    library.pause_warm();
    library.warm_predicted("stand");
    EXPECT_FALSE(has_clip(library, "stand"));
    library.resume_warm();
    library.warm_predicted("walk");
    auto* walk = qobject_cast<WebMClip*>(library.movies().at("walk"));
    ASSERT_NE(walk, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !walk->core()->first_image().isNull(); }, WAIT_MS));
}

}  // namespace
}  // namespace pet::media
