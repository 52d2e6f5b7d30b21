// Frame-sequence playback on real WebP files: frame order, the prefetch
// threads, meta.json handling, the interval, warming, pause, close and the
// reaper, a prefetch thread that died, and a frame that never decodes.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QColor>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <pthread.h>
#include <webp/encode.h>

#include "pet/media/decoded_frames.h"
#include "pet/media/frameseq_clip.h"
#include "pet/media/frameseq_prefetch.h"
#include "pet/media/pack_checks.h"
#include "pet/media/webp_image.h"
#include "tests/media/pack_fixture.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_data_dir.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;

using pet::media::testing::write_text;

// Bounds for events, not expectations of speed.
constexpr int WAIT_MS = 20000;

// An 8×8 frame: pixel (0, 0) is half-transparent red, pixel (1, 0) carries
// the frame's id in its red channel.
std::string frame_webp(int id) {
    constexpr int SIZE = 8;
    std::vector<std::uint8_t> rgba(SIZE * SIZE * 4, 0);
    rgba[0] = 255;
    rgba[3] = 128;
    rgba[4] = static_cast<std::uint8_t>(id * 20);
    rgba[7] = 255;
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), SIZE, SIZE, SIZE * 4, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

int frame_id(const QImage& image) {
    return image.isNull() ? -1 : qRed(image.pixel(1, 0)) / 20;
}

// Frames 0..count-1 as "f_0001.webp"…, with meta.json when given.
fs::path write_frames(const fs::path& dir, int count, std::optional<std::string> meta) {
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        write_text(dir / frame_file_name(i + 1), frame_webp(i));
    }
    if (meta) {
        write_text(dir / "meta.json", *meta);
    }
    return dir;
}

std::string meta_of(double fps, int frames) {
    return R"({"fps": )" + std::to_string(fps) + R"(, "frames": )" + std::to_string(frames) + "}";
}

std::string os_thread_name() {
    char name[32] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return name;
}

// Installs a decoder that records every decode (file, Qt and OS thread
// names) and can hold prefetch decodes of one file until released. Shared with the
// decoder, which may still run on a prefetch thread after the test.
struct DecodeLog {
    struct Record {
        std::string file;
        QString thread;
        std::string os_thread;
        bool gui = false;
    };
    struct State {
        std::mutex lock;
        std::condition_variable released_cv;
        std::vector<Record> records;
        std::string hold_file;
        bool released = true;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    FrameDecoder previous;

    DecodeLog() {
        previous = set_frame_decoder([state = state](const fs::path& path) {
            const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
            std::unique_lock guard(state->lock);
            state->records.push_back({path.filename().string(),
                                      QThread::currentThread()->objectName(), os_thread_name(),
                                      gui});
            // Only prefetch threads are held: the GUI thread never waits here.
            if (!gui && path.filename() == state->hold_file) {
                state->released_cv.wait(guard, [&] { return state->released; });
            }
            guard.unlock();
            return decode_webp_file(path);
        });
    }
    ~DecodeLog() {
        release();
        set_frame_decoder(previous);
    }
    void hold(const std::string& file) {
        std::lock_guard guard(state->lock);
        state->hold_file = file;
        state->released = false;
    }
    void release() {
        {
            std::lock_guard guard(state->lock);
            state->released = true;
        }
        state->released_cv.notify_all();
    }
    std::vector<Record> records() const {
        std::lock_guard guard(state->lock);
        return state->records;
    }
    std::size_t size() const { return records().size(); }
};

struct Recorder {
    std::vector<int> frames;
    std::vector<int> shown_ids;
    int finished = 0;

    explicit Recorder(FrameSeqClip& clip) {
        QObject::connect(&clip, &Clip::frameChanged, &clip, [this, &clip](int index) {
            frames.push_back(index);
            shown_ids.push_back(frame_id(clip.currentImage()));
        });
        QObject::connect(&clip, &Clip::finished, &clip, [this] { ++finished; });
    }
};

std::vector<int> iota_frames(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(i);
    }
    return out;
}

// Until the registries hold no more than `clips` clips and `workers`
// workers.
bool registries_settle(std::size_t clips, std::size_t workers, int bound_ms) {
    return QTest::qWaitFor(
        [&] {
            FrameSeqClip::reap_retired_objects();
            return live_frameseq_clip_count() <= clips && live_worker_count() <= workers;
        },
        bound_ms);
}

class FrameSeqClipTest : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        // Every earlier clip was closed; a worker stranded on a thread that
        // was made to die stays listed for good.
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                FrameSeqClip::reap_retired_objects();
                return live_frameseq_clip_count() == 0;
            },
            WAIT_MS));
        registries_settle(0, 0, 1000);
        workers_ = live_worker_count();
    }
    bool settled() const { return registries_settle(0, workers_, WAIT_MS); }
    std::size_t workers_ = 0;
    fs::path dir(const std::string& name) const { return data_.root() / "frameseq" / name; }
};

TEST_F(FrameSeqClipTest, PlaysEveryFrameInOrderFromPrefetchThreadsKeepingAlpha) {
    DecodeLog decodes;
    FrameSeqClip clip(write_frames(dir("three"), 3, meta_of(24.0, 3)));
    Recorder rec(clip);
    QSignalSpy errors(&clip, &Clip::errorOccurred);

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));

    EXPECT_EQ(rec.frames, iota_frames(3));
    EXPECT_EQ(rec.shown_ids, iota_frames(3));
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_FALSE(clip.is_running());
    ASSERT_GE(decodes.size(), 3u);
    for (const auto& record : decodes.records()) {
        EXPECT_TRUE(record.thread.startsWith("frameseq-prefetch-")) << record.thread.toStdString();
        // What the kernel keeps of the name.
        EXPECT_EQ(record.os_thread.rfind("frameseq-prefet", 0), 0u) << record.os_thread;
    }
    // The half-transparent pixel keeps both its alpha and its colour.
    const QColor corner = clip.currentImage().pixelColor(0, 0);
    EXPECT_EQ(corner.alpha(), 128);
    EXPECT_NEAR(corner.red(), 255, 2);
    EXPECT_FALSE(clip.currentPixmap().isNull());
    clip.close();
}

TEST_F(FrameSeqClipTest, EachFrameIsDecodedOnceForEveryPassAndEveryClipOfTheSequence) {
    DecodeLog decodes;
    const fs::path frames = write_frames(dir("looped"), 4, meta_of(60.0, 4));
    FrameSeqClip first(frames);
    FrameSeqClip second(frames);
    Recorder first_rec(first);
    Recorder second_rec(second);

    // Three passes of one clip, then a pet of its own playing the same
    // sequence: the frames and their order are the same every time.
    for (int pass = 1; pass <= 3; ++pass) {
        ASSERT_TRUE(first.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return first_rec.finished == pass; }, WAIT_MS));
    }
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second_rec.finished == 1; }, WAIT_MS));

    std::vector<int> three_passes;
    for (int pass = 0; pass < 3; ++pass) {
        for (int id : iota_frames(4)) {
            three_passes.push_back(id);
        }
    }
    EXPECT_EQ(first_rec.shown_ids, three_passes);
    EXPECT_EQ(second_rec.shown_ids, iota_frames(4));
    EXPECT_EQ(decodes.size(), 4u);
    // The same pixels, decoded once.
    EXPECT_EQ(first.currentImage(), second.currentImage());
    first.close();
    second.close();
}

TEST_F(FrameSeqClipTest, ManyClipsStartingTogetherDecodeEachFrameOnlyOncePerThread) {
    DecodeLog decodes;
    const fs::path frames = write_frames(dir("crowd"), 3, meta_of(60.0, 3));
    // The first frame of a start is decoded here; every clip then asks the
    // prefetch threads for the second one at once, while its decode is held.
    decodes.hold(frame_file_name(2));
    constexpr int CLIPS = 12;
    std::vector<std::unique_ptr<FrameSeqClip>> clips;
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 0; i < CLIPS; ++i) {
        clips.push_back(std::make_unique<FrameSeqClip>(frames));
        recorders.push_back(std::make_unique<Recorder>(*clips.back()));
        ASSERT_TRUE(clips.back()->start());
    }
    QTest::qWait(200);
    decodes.release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(recorders.begin(), recorders.end(),
                               [](const auto& rec) { return rec->finished == 1; });
        },
        WAIT_MS));

    for (const auto& rec : recorders) {
        EXPECT_EQ(rec->shown_ids, iota_frames(3));
    }
    const auto records = decodes.records();
    const auto prefetched = std::count_if(records.begin(), records.end(), [](const auto& record) {
        return !record.gui && record.file == frame_file_name(2);
    });
    // At most one decode in flight on each thread; the rest take its image.
    EXPECT_LE(prefetched, PREFETCH_THREADS);
    for (auto& clip : clips) {
        clip->close();
    }
}

TEST_F(FrameSeqClipTest, AnAwaitedFrameAnotherClipDecodedIsShownOnce) {
    DecodeLog decodes;
    const fs::path frames = write_frames(dir("borrowed"), 3, meta_of(60.0, 3));
    // This clip's own decode of its first frame is held on its thread ...
    decodes.hold(frame_file_name(1));
    FrameSeqClip clip(frames);
    Recorder rec(clip);
    ASSERT_TRUE(clip.start());
    // ... while another clip of the sequence decodes it here.
    FrameSeqClip other(frames);
    ASSERT_TRUE(other.jumpToFrame(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.frames.empty(); }, WAIT_MS));
    // Ticks go by; the clip may also have moved on if its worker had not
    // yet taken the held request, which its next one then replaced.
    QTest::qWait(300);

    decodes.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished == 1; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(3)) << "the borrowed frame is shown at every tick";
    clip.close();
    other.close();
}

// A worker on a thread of its own, recording the frames it delivers; at
// the end it is retired (it deletes itself on its thread) and the thread
// ends.
struct WorkerOnThread {
    explicit WorkerOnThread(std::shared_ptr<FramePaths> paths)
        : worker(new PrefetchWorker(std::move(paths))), slot(worker->slot()) {
        thread.start();
        worker->moveToThread(&thread);
    }
    // Takes what was handed over, as the clip's tick does.
    std::size_t collect() {
        for (const DeliveredFrame& frame : slot->take_delivered()) {
            delivered.push_back(frame.index);
        }
        return delivered.size();
    }
    ~WorkerOnThread() {
        slot->post_retire_request();
        // A worker that never retires is left to the thread's end; the test
        // itself has already said what went wrong.
        static_cast<void>(QTest::qWaitFor([&] { return !slot->alive(); }, WAIT_MS));
        thread.quit();
        thread.wait();
    }
    PrefetchWorker* worker;
    std::shared_ptr<WorkerSlot> slot;
    QThread thread;
    std::vector<int> delivered;
};

TEST(PrefetchWorkerSlot, AsksQueuedBehindABusyThreadCoalesceIntoTheLatestFrame) {
    DecodeLog decodes;
    pet::testing::TempDataDir data;
    const fs::path frames = write_frames(data.root() / "asks", 4, meta_of(60.0, 4));
    WorkerOnThread on_thread(std::make_shared<FramePaths>(frames, 4));
    const std::shared_ptr<WorkerSlot>& slot = on_thread.slot;
    const std::vector<int>& delivered = on_thread.delivered;

    // The thread is busy with frame 0 while a clip asks again and again,
    // then moves on: only its last ask is decoded.
    decodes.hold(frame_file_name(1));
    ASSERT_TRUE(slot->post_prefetch(0, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return decodes.size() == 1; }, WAIT_MS));
    for (int ask = 0; ask < 50; ++ask) {
        ASSERT_TRUE(slot->post_prefetch(1, {}));
    }
    ASSERT_TRUE(slot->post_prefetch(3, {}));
    decodes.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return on_thread.collect() == 2; }, WAIT_MS));
    QTest::qWait(100);
    on_thread.collect();
    EXPECT_EQ(delivered, (std::vector<int>{0, 3}));

    ASSERT_TRUE(slot->post_retire_request());
    EXPECT_FALSE(slot->post_prefetch(2, {}));
    // A retired worker deletes itself on its own thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !slot->alive(); }, WAIT_MS));
}

TEST(PrefetchWorkerSlot, AWakeReadsTheAskedFramesAheadUntilANewerAskComes) {
    DecodeLog decodes;
    pet::testing::TempDataDir data;
    const fs::path frames = write_frames(data.root() / "ahead", 8, meta_of(60.0, 8));
    const auto paths = std::make_shared<FramePaths>(frames, 8);
    WorkerOnThread on_thread(paths);
    const std::shared_ptr<WorkerSlot>& slot = on_thread.slot;
    const std::vector<int>& delivered = on_thread.delivered;
    auto decoded_files = [&] {
        std::vector<std::string> files;
        for (const auto& record : decodes.records()) {
            files.push_back(record.file);
        }
        return files;
    };

    // Frame 0 with three ahead: one delivery, four decodes, the three
    // kept where the clip looks before it asks again.
    ASSERT_TRUE(slot->post_prefetch(0, {}, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return decodes.size() == 4; }, WAIT_MS));
    QTest::qWait(100);
    on_thread.collect();
    EXPECT_EQ(delivered, std::vector<int>{0});
    for (int index = 1; index <= 3; ++index) {
        EXPECT_TRUE(kept_frame(paths->path(index))) << index;
    }

    // An ask that comes while the wanted frame decodes goes before the
    // frames read ahead of it, which are then dropped.
    decodes.hold(frame_file_name(5));
    ASSERT_TRUE(slot->post_prefetch(4, {}, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return decodes.size() == 5; }, WAIT_MS));
    ASSERT_TRUE(slot->post_prefetch(7, {}, 3));
    decodes.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return on_thread.collect() == 3; }, WAIT_MS));
    QTest::qWait(100);
    on_thread.collect();
    EXPECT_EQ(delivered, (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(decoded_files(), (std::vector<std::string>{frame_file_name(1), frame_file_name(2),
                                                         frame_file_name(3), frame_file_name(4),
                                                         frame_file_name(5), frame_file_name(8)}));
}

TEST(PrefetchWorkerSlot, ACancelDropsTheFrameInFlightAndEveryFrameAfterIt) {
    DecodeLog decodes;
    pet::testing::TempDataDir data;
    const fs::path frames = write_frames(data.root() / "cancel", 8, meta_of(60.0, 8));
    WorkerOnThread on_thread(std::make_shared<FramePaths>(frames, 8));

    // The clip stops (its pet switches clips) while frame 0 decodes: what
    // it asked to read ahead is never decoded, and frame 0 never handed over.
    decodes.hold(frame_file_name(1));
    ASSERT_TRUE(on_thread.slot->post_prefetch(0, {}, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return decodes.size() == 1; }, WAIT_MS));
    on_thread.slot->cancel();
    decodes.release();
    // A later ask is served in order behind the cancelled one.
    ASSERT_TRUE(on_thread.slot->post_prefetch(6, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return on_thread.collect() == 1; }, WAIT_MS));
    EXPECT_EQ(on_thread.delivered, std::vector<int>{6});
    EXPECT_EQ(decodes.size(), 2u);
}

TEST(PrefetchWorkerSlot, ADecodedFrameIsHandedOverAndKeptAsItsVisiblePartAlone) {
    pet::testing::TempDataDir data;
    const fs::path frames = write_frames(data.root() / "parts", 1, meta_of(60.0, 1));
    const auto paths = std::make_shared<FramePaths>(frames, 1);
    WorkerOnThread on_thread(paths);
    ASSERT_TRUE(on_thread.slot->post_prefetch(0, {}));
    std::vector<DeliveredFrame> delivered;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            delivered = on_thread.slot->take_delivered();
            return !delivered.empty();
        },
        WAIT_MS));

    // Only the two visible pixels of the 8x8 frame were made, and the
    // cache keeps those very pixels: no whole frame was cut down to them.
    const VisibleFrame& part = delivered.front().frame;
    EXPECT_EQ(part.canvas, QSize(8, 8));
    EXPECT_EQ(QRect(part.offset, part.image.size()), QRect(0, 0, 2, 1));
    const std::optional<VisibleFrame> kept = kept_visible_frame(paths->path(0));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->image.constBits(), part.image.constBits());
    EXPECT_EQ(whole_frame(part), decode_webp_file(paths->path(0)));
}

// Wake-ups of a clip's own that are not its timer: queued calls.
struct QueuedCallCounter : QObject {
    int calls = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        calls += event->type() == QEvent::MetaCall;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(FrameSeqClipTest, FramesWaitForTheClipsTickAndAStoppedPlayDecodesNoMore) {
    DecodeLog decodes;
    const fs::path frames = write_frames(dir("ticked"), 48, meta_of(30.0, 48));
    FrameSeqClip clip(frames);
    Recorder rec(clip);
    QueuedCallCounter queued;
    clip.installEventFilter(&queued);
    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.frames.size() >= 6; }, WAIT_MS));
    EXPECT_EQ(queued.calls, 0) << "a decoded frame woke the GUI thread";

    // Stopped halfway: nothing past what was already asked for is decoded.
    clip.stop();
    const std::size_t at_stop = decodes.size();
    QTest::qWait(200);
    EXPECT_LE(decodes.size(), at_stop + 1);
    EXPECT_LT(decodes.size(), 48u);
    EXPECT_EQ(rec.frames, iota_frames(static_cast<int>(rec.frames.size())));
    clip.close();
}

TEST_F(FrameSeqClipTest, AFrameItsShowerKeepsIsNotDecodedUntilItsImageIsAskedFor) {
    DecodeLog decodes;
    const fs::path frames = write_frames(dir("kept_elsewhere"), 4, meta_of(60.0, 4));
    FrameSeqClip clip(frames);
    std::vector<QString> asked;
    // The shower keeps every frame but the first.
    clip.set_frame_kept_elsewhere([&](const QString& identity) {
        asked.push_back(identity);
        return !identity.endsWith(QString::fromStdString(frame_file_name(1)));
    });
    std::vector<QString> shown;
    int finished = 0;
    QObject::connect(&clip, &Clip::frameChanged, &clip,
                     [&] { shown.push_back(clip.current_frame_identity()); });
    QObject::connect(&clip, &Clip::finished, &clip, [&] { ++finished; });

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, WAIT_MS));

    ASSERT_EQ(shown.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shown[i], QString::fromStdString((frames / frame_file_name(i + 1)).string()));
    }
    EXPECT_EQ(decodes.size(), 1u) << "only the frame nobody keeps";
    EXPECT_FALSE(asked.empty());
    // Asked for after all, the frame on show is decoded then and is right.
    EXPECT_EQ(frame_id(clip.currentImage()), 3);
    EXPECT_EQ(decodes.size(), 2u);
    EXPECT_FALSE(clip.currentPixmap().isNull());
    EXPECT_EQ(decodes.size(), 2u) << "decoded once, however often it is asked for";
    clip.close();
}

TEST_F(FrameSeqClipTest, FramesComeAtTheShownSizeWhenItIsSmaller) {
    const fs::path frames = write_frames(dir("sized"), 3, meta_of(60.0, 3));
    for (const auto& [asked, delivered] :
         {std::pair{QSize(4, 6), QSize(4, 6)}, std::pair{QSize(16, 16), QSize(8, 8)}}) {
        FrameSeqClip clip(frames);
        clip.set_decode_size(asked);
        std::vector<QSize> sizes;
        int finished = 0;
        QObject::connect(&clip, &Clip::frameChanged, &clip,
                         [&] { sizes.push_back(clip.currentImage().size()); });
        QObject::connect(&clip, &Clip::finished, &clip, [&] { ++finished; });
        ASSERT_TRUE(clip.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, WAIT_MS));
        EXPECT_EQ(sizes, std::vector<QSize>(3, delivered))
            << asked.width() << "x" << asked.height();
        clip.close();
    }
}

TEST_F(FrameSeqClipTest, MetaGivesRateAndCountOrFallsBackToListing) {
    struct Case {
        std::string name;
        std::optional<std::string> meta;
        int files;
        double fps;
        int count;
    };
    const std::vector<Case> cases = {
        {"rate_zero", meta_of(0.0, 3), 3, 24.0, 3},
        {"rate_sixteen", R"({"fps": 16})", 2, 16.0, 2},
        {"frames_zero", R"({"fps": 30, "frames": 0})", 4, 30.0, 4},
        {"frames_known", meta_of(24.0, 7), 2, 24.0, 7},
        {"no_meta", std::nullopt, 2, 24.0, 2},
        {"rate_not_a_number", R"({"fps": "fast", "frames": 9})", 2, 24.0, 2},
        {"not_an_object", R"([1, 2])", 3, 24.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = write_frames(dir(c.name), c.files, c.meta);
        // Work files never count as frames.
        write_text(path / "f_0009.webp.part", "x");
        FrameSeqClip clip(path);
        EXPECT_DOUBLE_EQ(clip.fps(), c.fps);
        EXPECT_EQ(clip.frameCount(), c.count);
        EXPECT_EQ(clip.timer_interval(), frameseq_interval_ms(c.fps, 1.0));
        EXPECT_DOUBLE_EQ(clip.duration(), c.count / c.fps);
        clip.close();
    }
}

TEST(FrameSeqInterval, RoundsHalvesToEvenAndClampsTheSpeed) {
    struct Case {
        double fps;
        double speed;
        int interval;
    };
    for (const Case& c : std::vector<Case>{{24.0, 1.0, 42},
                                           {24.0, 2.0, 21},
                                           {24.0, 0.1, 417},
                                           {24.0, 0.05, 417},
                                           {16.0, 1.0, 62},
                                           {10000.0, 1.0, 1}}) {
        EXPECT_EQ(frameseq_interval_ms(c.fps, c.speed), c.interval) << c.fps << " × " << c.speed;
    }
}

TEST_F(FrameSeqClipTest, SpeedChangeWaitsForTheNextTickAndSameSpeedChangesNothing) {
    FrameSeqClip clip(write_frames(dir("speed"), 4, meta_of(10.0, 4)));
    clip.set_playback_speed(0.05);
    EXPECT_DOUBLE_EQ(clip.playback_speed(), 0.1);
    clip.set_playback_speed(1.0);
    Recorder rec(clip);
    ASSERT_TRUE(clip.start());
    EXPECT_EQ(clip.timer_interval(), 100);
    clip.set_playback_speed(2.0);
    // The running countdown is not restarted by the change.
    EXPECT_EQ(clip.timer_interval(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clip.timer_interval() == 50; }, WAIT_MS));
    clip.set_playback_speed(2.0);
    EXPECT_EQ(clip.timer_interval(), 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(4));
    clip.close();
}

TEST_F(FrameSeqClipTest, EmptyDirectoryRefusesToStart) {
    fs::create_directories(dir("empty"));
    FrameSeqClip clip(dir("empty"));
    QSignalSpy errors(&clip, &Clip::errorOccurred);
    EXPECT_EQ(clip.frameCount(), 1);
    EXPECT_DOUBLE_EQ(clip.duration(), 0.0);
    EXPECT_FALSE(clip.start());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("frameseq: 空素材目录 ") +
                                                 QString::fromStdString(dir("empty").string()));
    EXPECT_FALSE(clip.jumpToFrame(0));
    EXPECT_FALSE(clip.is_running());
    clip.close();
}

TEST_F(FrameSeqClipTest, WarmedFirstFrameShowsAtStartWithoutAnotherDecode) {
    DecodeLog decodes;
    FrameSeqClip clip(write_frames(dir("warm"), 3, meta_of(24.0, 3)));
    Recorder rec(clip);
    std::thread warmer([&] { clip.warm_first_frame(); });
    warmer.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clip.currentImage().isNull(); }, WAIT_MS));
    EXPECT_EQ(frame_id(clip.currentImage()), 0);
    EXPECT_TRUE(rec.frames.empty());
    ASSERT_EQ(decodes.size(), 1u);
    // A second warm sees the image on show and decodes nothing.
    clip.warm_first_frame();
    EXPECT_EQ(decodes.size(), 1u);

    ASSERT_TRUE(clip.start());
    EXPECT_EQ(rec.frames, std::vector<int>{0});
    // Frame 1 is asked for at once, not at the first tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return decodes.size() >= 2; }, WAIT_MS));
    EXPECT_EQ(decodes.records()[1].file, "f_0002.webp");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(3));
    const auto records = decodes.records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const auto& record) { return record.file == "f_0001.webp"; }),
              1);
    clip.close();
}

TEST_F(FrameSeqClipTest, SlowFirstFrameIsWaitedForNotOvertaken) {
    DecodeLog decodes;
    decodes.hold("f_0001.webp");
    FrameSeqClip clip(write_frames(dir("slow"), 3, meta_of(24.0, 3)));
    Recorder rec(clip);
    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return decodes.size() == 1; }, WAIT_MS));
    QTest::qWait(300);  // several ticks pass while frame 0 decodes
    EXPECT_TRUE(rec.frames.empty());
    decodes.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(3));
    EXPECT_EQ(rec.shown_ids, iota_frames(3));
    clip.close();
}

TEST_F(FrameSeqClipTest, PauseHoldsThePlayResumeGoesOnAndStartBeginsAgain) {
    FrameSeqClip clip(write_frames(dir("pause"), 6, meta_of(20.0, 6)));
    Recorder rec(clip);
    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.frames.size() >= 2; }, WAIT_MS));
    clip.pause();
    const std::size_t seen = rec.frames.size();
    // A play of 300 ms does not end while paused, however long it lasts;
    // only a frame already on its way may still arrive.
    QTest::qWait(700);
    EXPECT_EQ(rec.finished, 0);
    EXPECT_TRUE(clip.is_running());
    EXPECT_LE(rec.frames.size(), seen + 1);
    clip.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(6));

    rec.frames.clear();
    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.frames.size() >= 2; }, WAIT_MS));
    clip.stop();
    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 1; }, WAIT_MS));
    EXPECT_EQ(rec.frames.front(), 0);
    const std::vector<int> restart(rec.frames.end() - 6, rec.frames.end());
    EXPECT_EQ(restart, iota_frames(6));
    clip.close();
}

TEST_F(FrameSeqClipTest, JumpShowsTheFrameAtOnceAndARunningPlayGoesOn) {
    FrameSeqClip clip(write_frames(dir("jump"), 4, meta_of(24.0, 4)));
    Recorder rec(clip);
    EXPECT_TRUE(clip.jumpToFrame(99));
    EXPECT_EQ(rec.frames, std::vector<int>{3});
    EXPECT_EQ(frame_id(clip.currentImage()), 3);
    EXPECT_TRUE(clip.jumpToFrame(0));
    EXPECT_EQ(frame_id(clip.currentImage()), 0);
    ASSERT_TRUE(clip.start());
    // Frame 0 was on show already: start reports it at once.
    EXPECT_EQ(rec.frames.back(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(std::vector<int>(rec.frames.begin() + 2, rec.frames.end()), iota_frames(4));
    clip.close();
}

TEST_F(FrameSeqClipTest, CloseIsIdempotentIgnoresTheLateDeliveryAndIsReaped) {
    DecodeLog decodes;
    decodes.hold("f_0001.webp");
    auto clip = std::make_unique<FrameSeqClip>(write_frames(dir("close"), 3, meta_of(24.0, 3)));
    Recorder rec(*clip);
    ASSERT_TRUE(clip->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return decodes.size() == 1; }, WAIT_MS));
    EXPECT_EQ(live_frameseq_clip_count(), 1u);

    clip->close();
    clip->close();
    EXPECT_TRUE(clip->closed());
    EXPECT_FALSE(clip->is_running());
    // The decode in flight ends now; its delivery arrives after the close.
    decodes.release();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(rec.frames.empty());
    EXPECT_TRUE(clip->currentImage().isNull());
    EXPECT_FALSE(clip->start());
    EXPECT_EQ(decodes.size(), 1u);
}

TEST_F(FrameSeqClipTest, ClipDeletedWithoutCloseIsReapedWithItsWorker) {
    auto clip = std::make_unique<FrameSeqClip>(write_frames(dir("orphan"), 2, meta_of(24.0, 2)));
    EXPECT_EQ(live_frameseq_clip_count(), 1u);
    EXPECT_EQ(live_worker_count(), workers_ + 1);
    // Still alive and not drained: nothing to release.
    EXPECT_EQ(FrameSeqClip::reap_retired_objects(), 0);
    clip.reset();
    EXPECT_GE(FrameSeqClip::reap_retired_objects(), 1);
    EXPECT_EQ(live_frameseq_clip_count(), 0u);
    // The worker deletes itself on its own thread, then its entry goes.
    ASSERT_TRUE(settled());
}

TEST_F(FrameSeqClipTest, DeadPrefetchThreadIsReplacedAndThePlayCompletes) {
    DecodeLog decodes;
    pet::testing::CapturedLog log(pet::log::Level::Warning);
    FrameSeqClip clip(write_frames(dir("dead"), 4, meta_of(24.0, 4)));
    Recorder rec(clip);
    const std::vector<QThread*> old_threads = shared_prefetch_threads();
    ASSERT_EQ(old_threads.size(), static_cast<std::size_t>(PREFETCH_THREADS));
    for (QThread* thread : old_threads) {
        thread->quit();
    }
    for (QThread* thread : old_threads) {
        ASSERT_TRUE(thread->wait(WAIT_MS));
    }

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));

    EXPECT_EQ(rec.frames, iota_frames(4));
    EXPECT_EQ(rec.shown_ids, iota_frames(4));
    const auto stalls = log.matching("frameseq 预取超时 ");
    ASSERT_FALSE(stalls.empty());
    EXPECT_NE(stalls.front().find("clip=dead frame=0 "), std::string::npos) << stalls.front();
    EXPECT_NE(stalls.front().find("thread_alive=false（重发预取请求）"), std::string::npos)
        << stalls.front();
    EXPECT_EQ(log.count_containing("frameseq 共享预取线程失能：已重建并换挂新 worker（clip=dead）"),
              1);
    for (QThread* thread : shared_prefetch_threads()) {
        EXPECT_TRUE(thread->isRunning());
        EXPECT_EQ(std::count(old_threads.begin(), old_threads.end(), thread), 0);
    }
    clip.close();
}

TEST_F(FrameSeqClipTest, FrameStuckInItsPrefetchIsLoadedHereAtTheThirdStall) {
    DecodeLog decodes;
    decodes.hold("f_0002.webp");
    pet::testing::CapturedLog log(pet::log::Level::Warning);
    FrameSeqClip clip(write_frames(dir("stuck"), 3, meta_of(24.0, 3)));
    Recorder rec(clip);
    ASSERT_TRUE(clip.start());
    const auto gui_decode = [&] {
        for (const auto& record : decodes.records()) {
            if (record.gui && record.file == "f_0002.webp") {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(gui_decode, WAIT_MS));
    EXPECT_EQ(rec.frames, (std::vector<int>{0, 1}));
    EXPECT_EQ(frame_id(clip.currentImage()), 1);
    decodes.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(3));

    const auto stalls = log.matching("clip=stuck frame=1 ");
    ASSERT_EQ(stalls.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(stalls[i].rfind("frameseq 预取超时 ", 0), 0u) << stalls[i];
        EXPECT_NE(stalls[i].find("thread_alive=true（重发预取请求）"), std::string::npos)
            << stalls[i];
    }
    const auto third = log.matching("frameseq 预取连续 3 次超时（本次等待 ");
    ASSERT_EQ(third.size(), 1u);
    EXPECT_NE(third.front().find("ms）：clip=stuck frame=1 "), std::string::npos) << third.front();
    EXPECT_NE(third.front().find("，降级同步加载"), std::string::npos) << third.front();
    EXPECT_EQ(log.count_containing("失能"), 0);
    clip.close();
}

// The third stall's decode here is the retry: a frame that fails it is
// skipped at once, not decoded a second time on this thread.
TEST_F(FrameSeqClipTest, StuckFrameThatDoesNotDecodeHereIsSkippedAfterOneTry) {
    DecodeLog decodes;
    decodes.hold("f_0002.webp");
    const fs::path path = write_frames(dir("stuck-bad"), 3, meta_of(24.0, 3));
    write_text(path / frame_file_name(2), "not a webp at all");
    FrameSeqClip clip(path);
    Recorder rec(clip);
    QSignalSpy bad(&clip, &FrameSeqClip::generation_bad);
    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bad.count() > 0; }, WAIT_MS));
    decodes.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.frames, (std::vector<int>{0, 2}));
    int here = 0;
    for (const auto& record : decodes.records()) {
        here += record.gui && record.file == "f_0002.webp" ? 1 : 0;
    }
    EXPECT_EQ(here, 1);
    clip.close();
}

TEST_F(FrameSeqClipTest, ShutdownEndsTheThreadsAndALaterClipMakesNewOnes) {
    FrameSeqClip before(write_frames(dir("before"), 2, meta_of(24.0, 2)));
    const std::vector<QThread*> old_threads = shared_prefetch_threads();
    ASSERT_FALSE(old_threads.empty());
    shutdown_shared_prefetch();
    EXPECT_TRUE(shared_prefetch_threads().empty());
    for (QThread* thread : old_threads) {
        EXPECT_FALSE(thread->isRunning());
    }
    before.close();

    FrameSeqClip after(write_frames(dir("after"), 2, meta_of(24.0, 2)));
    Recorder rec(after);
    EXPECT_EQ(shared_prefetch_threads().size(), static_cast<std::size_t>(PREFETCH_THREADS));
    ASSERT_TRUE(after.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(2));
    after.close();
}

TEST_F(FrameSeqClipTest, UndecodableFrameIsSkippedAndReportedOnce) {
    const fs::path path = write_frames(dir("bad"), 5, meta_of(24.0, 5));
    write_text(path / frame_file_name(4), "not a webp at all");
    pet::testing::CapturedLog log(pet::log::Level::Warning);
    FrameSeqClip clip(path);
    Recorder rec(clip);
    QSignalSpy errors(&clip, &Clip::errorOccurred);
    QSignalSpy bad(&clip, &FrameSeqClip::generation_bad);
    std::vector<int> shown_at_skip;
    QObject::connect(&clip, &FrameSeqClip::generation_bad, &clip, [&] {
        shown_at_skip = {clip.currentFrameNumber(), frame_id(clip.currentImage())};
    });

    for (int play = 1; play <= 2; ++play) {
        SCOPED_TRACE(play);
        rec.frames.clear();
        ASSERT_TRUE(clip.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished == play; }, WAIT_MS));
        EXPECT_EQ(rec.frames, (std::vector<int>{0, 1, 2, 4}));
    }
    // The frame before stays on show while the bad one is passed over.
    EXPECT_EQ(shown_at_skip, (std::vector<int>{3, 2}));
    ASSERT_EQ(errors.count(), 1);
    const QString message = errors.at(0).at(0).toString();
    EXPECT_TRUE(message.contains("第 3 帧无法解码")) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromStdString((path / "f_0004.webp").string())));
    ASSERT_EQ(bad.count(), 1);
    EXPECT_EQ(bad.at(0).at(0).toString(), QString::fromStdString(path.string()));
    // Two skips within the log span: one line.
    EXPECT_EQ(log.count_containing("frameseq 帧无法解码，已跳过：clip=bad frame=3"), 1);
    clip.close();
}

}  // namespace
}  // namespace pet::media
