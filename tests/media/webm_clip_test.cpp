// WebM clip playback against the real ffmpeg: frame order and alpha, the
// looping decoder kept across a quick replay, the decode throttle, the end
// of every decoder child, the session-end gate and the fan-out feed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "pet/base/logging.h"
#include "pet/media/decoded_frames.h"
#include "pet/media/media_file_key.h"
#include "pet/media/meta_cache.h"
#include "pet/media/orphan_clip_registry.h"
#include "pet/media/predictive_prewarm.h"
#include "pet/media/session_gate.h"
#include "pet/media/shared_first_frames.h"
#include "pet/media/spawn_funnel.h"
#include "pet/media/webm_clip.h"
#include "tests/media/webm_fixture.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;

using pet::media::testing::clip_dir;
using pet::media::testing::make_clip;

// Bounds for events, not expectations of speed: decoders start slowly on a
// loaded machine.
constexpr int WAIT_MS = 20000;

bool process_exists(long long pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

int thread_count(long long pid) {
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    return static_cast<int>(std::distance(fs::directory_iterator(tasks, error), {}));
}

// Children of this process whose program is ffmpeg (or stands in for it),
// as "pid: command line".
std::vector<std::string> live_children_named(const std::string& comm) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state, ppid;
        if (stat >> pid >> name >> state >> ppid && ppid == std::to_string(::getpid()) &&
            name == "(" + comm + ")" && state != "Z") {
            std::ifstream cmd(entry.path() / "cmdline");
            std::string line((std::istreambuf_iterator<char>(cmd)), {});
            std::replace(line.begin(), line.end(), '\0', ' ');
            found.push_back(pid + ": " + line);
        }
    }
    return found;
}

struct Recorder {
    std::vector<int> frames;
    std::vector<qint64> times_ms;
    std::vector<int> corner_alpha;
    std::vector<QRgb> centre;
    int finished = 0;
    QElapsedTimer clock;

    explicit Recorder(WebMClip& clip) {
        clock.start();
        QObject::connect(&clip, &Clip::frameChanged, [this, &clip](int index) {
            frames.push_back(index);
            times_ms.push_back(clock.elapsed());
            const QImage image = clip.currentImage();
            corner_alpha.push_back(qAlpha(image.pixel(2, 2)));
            centre.push_back(image.pixel(320, 180));
        });
        QObject::connect(&clip, &Clip::finished, [this] { ++finished; });
    }
    void reset() {
        frames.clear();
        times_ms.clear();
        finished = 0;
    }
    // Frame 0 may show twice: the first-frame table's copy (which an
    // earlier clip of the same file filled) while the decoder gets going.
    std::vector<int> shown() const {
        std::vector<int> distinct = frames;
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        return distinct;
    }
};

std::vector<int> iota_frames(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(i);
    }
    return out;
}

class WebMClipTest : public pet::testing::DataDirTest {
  protected:
    static constexpr int N = 6;
    fs::path clip_path_ = make_clip(clip_dir(), "box6.webm", N);
};

TEST_F(WebMClipTest, PlaysEveryFrameInOrderThenFinishesOnceKeepingAlpha) {
    WebMClip clip(clip_path_);
    clip.warm_meta();
    ASSERT_EQ(clip.frameCount(), N);
    Recorder rec(clip);
    QSignalSpy errors(&clip, &Clip::errorOccurred);

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    QTest::qWait(300);  // nothing more arrives while the reader waits at the loop end

    EXPECT_EQ(rec.frames, iota_frames(N));
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(clip.currentFrameNumber(), N - 1);
    for (std::size_t i = 0; i < rec.frames.size(); ++i) {
        // VP9 alpha is lossy: within a few steps of clear and opaque.
        EXPECT_LE(rec.corner_alpha[i], 4) << "frame " << i;
        EXPECT_GE(qAlpha(rec.centre[i]), 250) << "frame " << i;
        EXPECT_GT(qRed(rec.centre[i]), 200) << "frame " << i;
    }
    clip.cleanup();
}

TEST_F(WebMClipTest, QuickReplayKeepsTheDecoderAndALateOneStartsAnew) {
    WebMClip clip(clip_path_);
    clip.warm_meta();
    // "Quick" must not depend on how fast this machine runs the test.
    clip.set_loop_rearm_grace(60.0);
    Recorder rec(clip);

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clip.decoder_pid() != 0; }, WAIT_MS));
    const long long first_pid = clip.decoder_pid();
    const auto first_gen = clip.generation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished == 1; }, WAIT_MS));
    // FFmpeg would otherwise start a thread or more per processor, all idle.
    EXPECT_EQ(thread_count(first_pid), 1);

    rec.reset();
    EXPECT_TRUE(clip.jumpToFrame(0));
    EXPECT_TRUE(clip.soft_parked());
    ASSERT_TRUE(clip.start());
    EXPECT_EQ(clip.decoder_pid(), first_pid);
    EXPECT_EQ(clip.generation(), first_gen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished == 1; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(N));

    // Past the re-arm grace the reader ends with its decoder; a shorter
    // grace also reaches a reader that is waiting already.
    clip.set_loop_rearm_grace(0.1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !process_exists(first_pid); }, WAIT_MS));
    rec.reset();
    EXPECT_TRUE(clip.jumpToFrame(0));
    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clip.decoder_pid() != 0; }, WAIT_MS));
    EXPECT_NE(clip.decoder_pid(), first_pid);
    EXPECT_EQ(clip.generation(), first_gen + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished == 1; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(N));
    clip.cleanup();
}

// Every way the pet plays an animation again within the grace keeps the
// parked looping decoder: the sprite's restart (jump to frame 0, start), a
// rebind of the same name (stop, start), and a switch to another animation
// and back.
TEST_F(WebMClipTest, ReplaysAndSwitchesBackWithinTheGraceStartNoDecoder) {
    WebMClip a(clip_path_);
    WebMClip b(make_clip(clip_dir(), "box5.webm", 5));
    for (WebMClip* clip : {&a, &b}) {
        clip->warm_meta();
        clip->set_loop_rearm_grace(60.0);
    }
    Recorder ra(a);
    Recorder rb(b);
    const auto decoders = [] { return spawn_counts().ff_spawn_dec; };
    const auto play_through = [](WebMClip& clip, Recorder& rec) {
        rec.reset();
        EXPECT_TRUE(clip.start());
        return QTest::qWaitFor([&] { return rec.finished == 1; }, WAIT_MS);
    };

    ASSERT_TRUE(play_through(a, ra));
    const long long first = decoders();
    const auto generation = a.generation();
    EXPECT_TRUE(a.jumpToFrame(0));
    ASSERT_TRUE(play_through(a, ra));
    EXPECT_EQ(ra.frames, iota_frames(N));
    a.stop();
    ASSERT_TRUE(play_through(a, ra));
    EXPECT_EQ(ra.frames, iota_frames(N));
    EXPECT_EQ(decoders(), first);
    EXPECT_EQ(a.generation(), generation);

    a.stop();
    ASSERT_TRUE(play_through(b, rb));
    b.stop();
    EXPECT_EQ(decoders(), first + 1);
    ASSERT_TRUE(play_through(a, ra));
    EXPECT_EQ(ra.frames, iota_frames(N));
    a.stop();
    ASSERT_TRUE(play_through(b, rb));
    EXPECT_EQ(rb.frames, iota_frames(5));
    EXPECT_EQ(decoders(), first + 1);
    EXPECT_EQ(a.generation(), generation);
    a.cleanup();
    b.cleanup();
}

// A behaviour leaves a looping clip mid-loop: its decoder ends at once, so
// nothing of the loop is decoded for nobody, and the next play starts
// afresh from frame 0 with nothing of the stopped play on screen.
TEST_F(WebMClipTest, AClipLeftMidLoopEndsItsDecoder) {
    constexpr int LONG = 48;  // two seconds: a stop at frame 4 is mid-loop
    WebMClip clip(make_clip(clip_dir(), "box48.webm", LONG));
    clip.warm_meta();
    clip.set_loop_rearm_grace(60.0);
    Recorder rec(clip);
    const auto decoders = [] { return spawn_counts().ff_spawn_dec; };

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.frames.size() >= 4; }, WAIT_MS));
    const long long pid = clip.decoder_pid();
    ASSERT_NE(pid, 0);
    clip.stop();
    EXPECT_TRUE(clip.currentImage().isNull());
    EXPECT_FALSE(clip.soft_parked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !process_exists(pid); }, WAIT_MS));

    const long long before_restart = decoders();
    rec.reset();
    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished == 1; }, WAIT_MS));
    EXPECT_EQ(rec.shown(), iota_frames(LONG));
    EXPECT_EQ(decoders(), before_restart + 1);
    clip.cleanup();
}

// The end of a play is queued a queue's worth of frames before it is shown;
// the grace starts when it is shown, so a paused pet keeps its decoder.
TEST_F(WebMClipTest, TheGraceRunsFromTheEndOnScreen) {
    WebMClip clip(clip_path_);
    clip.warm_meta();
    clip.set_loop_rearm_grace(0.2);
    Recorder rec(clip);
    clip.pause();
    ASSERT_TRUE(clip.start());
    // The whole play and its end fit the queue: the reader waits at the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clip.core()->parked_at_loop_end(); }, WAIT_MS));
    const long long pid = clip.decoder_pid();
    QTest::qWait(1000);  // five graces, none of them on screen
    EXPECT_TRUE(clip.core()->parked_at_loop_end());
    EXPECT_EQ(clip.decoder_pid(), pid);

    clip.set_loop_rearm_grace(60.0);
    clip.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished == 1; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(N));
    clip.stop();
    ASSERT_TRUE(clip.start());
    EXPECT_EQ(clip.decoder_pid(), pid);
    clip.cleanup();
}

// A frame is named the same at every pass of its file, so what a pet makes
// of it can be kept across loops and pets; a changed file gets new names.
TEST_F(WebMClipTest, FramesKeepTheirNamesAcrossPassesUntilTheFileChanges) {
    // A copy of its own: the test changes the file.
    const fs::path file = clip_dir() / "names6.webm";
    fs::copy_file(clip_path_, file, fs::copy_options::overwrite_existing);
    WebMClip clip(file);
    clip.warm_meta();
    EXPECT_TRUE(clip.frames_repeat());
    EXPECT_TRUE(clip.current_frame_identity().isEmpty());  // nothing on show yet
    std::vector<QString> names;
    QObject::connect(&clip, &Clip::frameChanged,
                     [&](int) { names.push_back(clip.current_frame_identity()); });
    Recorder rec(clip);
    const auto pass = [&] {
        names.clear();
        rec.reset();
        EXPECT_TRUE(clip.start());
        EXPECT_TRUE(QTest::qWaitFor([&] { return rec.finished == 1; }, WAIT_MS));
        return names;
    };

    const std::vector<QString> first = pass();
    ASSERT_EQ(rec.frames, iota_frames(N));
    EXPECT_EQ(std::set<QString>(first.begin(), first.end()).size(), first.size());
    EXPECT_FALSE(first.front().isEmpty());
    EXPECT_TRUE(clip.jumpToFrame(0));  // the next pass re-arms the same decoder
    EXPECT_EQ(pass(), first);
    clip.stop();
    WebMClip other(file);  // another pet's clip of the same file
    other.warm_meta();
    QObject::connect(&other, &Clip::frameChanged,
                     [&](int) { names.push_back(other.current_frame_identity()); });
    names.clear();
    Recorder other_rec(other);
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return other_rec.finished == 1; }, WAIT_MS));
    // Frame 0 may show twice: from the first-frame table, then decoded.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(names, first);
    other.cleanup();

    clip.cleanup();
    WebMClip replaced(file);
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    replaced.warm_meta();
    Recorder replaced_rec(replaced);
    ASSERT_TRUE(replaced.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced_rec.finished == 1; }, WAIT_MS));
    EXPECT_NE(replaced.current_frame_identity(), first.back());
    replaced.cleanup();
    EXPECT_TRUE(replaced.current_frame_identity().isEmpty());  // nothing on show
}

// The predictor warms the next animation's first frame; when that frame is
// known, on the clip itself or on a sibling pet's clip of the same file,
// and its metadata too, the warm starts no process at all.
TEST_F(WebMClipTest, PrewarmOfAClipWhoseFirstFrameIsKnownStartsNoProcess) {
    WebMClip played(clip_path_);
    played.warm_meta();
    Recorder rec(played);
    ASSERT_TRUE(played.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished == 1; }, WAIT_MS));
    played.stop();
    WebMClip sibling(clip_path_);

    const SpawnCounts before = spawn_counts();
    for (WebMClip* clip : {&played, &sibling}) {
        PredictivePrewarm prewarm(
            [](const std::optional<std::string>&) { return std::optional<std::string>("idle"); },
            [clip](const std::string&) {
                clip->warm_meta();
                clip->warm_first_frame();
            },
            [](const std::string&) { return true; });
        EXPECT_TRUE(prewarm.on_frame("walk", 9, 10, 24.0, 1, 0.35));
    }
    EXPECT_EQ(spawn_counts().ff_spawn_dec, before.ff_spawn_dec);
    EXPECT_EQ(spawn_counts().ff_spawn_probe, before.ff_spawn_probe);
    EXPECT_EQ(sibling.frameCount(), N);
    EXPECT_TRUE(sibling.jumpToFrame(0));
    EXPECT_FALSE(sibling.currentImage().isNull());
    played.cleanup();
    sibling.cleanup();
}

// Pets starting one animation together: a play whose own decoder has
// delivered nothing shows frame 0 as soon as another clip of the process
// put it into the table. Here the decoder waits on a pipe nobody writes.
TEST_F(WebMClipTest, PlayWaitingForItsDecoderShowsTheSharedFirstFrame) {
    const fs::path blocked = data_.root() / "blocked.webm";
    ASSERT_EQ(::mkfifo(blocked.c_str(), 0600), 0);
    MetaMemoryCache::instance().put(media_meta_key(blocked), {N, N / 24.0});
    WebMClip clip(blocked);
    QSignalSpy frames(&clip, &Clip::frameChanged);
    ASSERT_TRUE(clip.start());
    QImage first(640, 360, QImage::Format_RGBA8888);
    first.fill(QColor(200, 30, 30, 255));
    SharedFirstFrames::instance().share_first_frame(blocked, first);

    ASSERT_TRUE(frames.wait(WAIT_MS));
    EXPECT_EQ(frames.takeFirst().at(0).toInt(), 0);
    EXPECT_EQ(clip.currentImage(), first);
    QTest::qWait(200);
    EXPECT_TRUE(frames.isEmpty());  // shown once, not at every tick
    clip.cleanup();
}

// --- the first frames of a whole character -----------------------------------

QImage as_shown(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Ten pets of one character warm the first frames of all its clips (the
// last argument is one more copy, played for its decoded frame 0). The
// frames are kept cut to their visible box, so a budget with room for every
// file's part, though not for as many whole frames, holds every file's
// frame 0 and no file is decoded twice. What a clip reads back is the
// decoded frame: transparent pixels may carry colour in the decoder's
// output, so only what shows is compared. A fresh process, as at a start:
// keys pinned by earlier tests would hold part of the table's budget.
PET_TEST_CHILD(character_first_frames) {
    constexpr int PETS = 10;
    pet::testing::ChildApplication<QCoreApplication> app;
    const std::vector<fs::path> files(args.begin(), args.end() - 1);

    WebMClip reference(args.back());
    reference.warm_meta();
    QImage delivered;
    QObject::connect(&reference, &Clip::frameChanged, [&](int index) {
        if (index == 0 && delivered.isNull()) {
            delivered = reference.currentImage().copy();
        }
    });
    CHILD_CHECK(reference.start());
    CHILD_CHECK(QTest::qWaitFor([&] { return !delivered.isNull(); }, WAIT_MS));
    reference.cleanup();
    const QImage decoded = as_shown(delivered);
    const long long part_bytes = visible_part(delivered).image.sizeInBytes();
    CHILD_CHECK(part_bytes < WEBM_FRAME_BYTES);  // cut, not kept whole
    set_first_frame_budget(static_cast<long long>(files.size()) * part_bytes + part_bytes / 2);

    const long long decoders_before = spawn_counts().ff_spawn_dec;
    std::vector<std::unique_ptr<WebMClip>> clips;
    for (int pet = 0; pet < PETS; ++pet) {
        for (const fs::path& file : files) {
            WebMClip& clip = *clips.emplace_back(std::make_unique<WebMClip>(file));
            clip.warm_first_frame();
            CHILD_CHECK(as_shown(clip.core()->first_image()) == decoded);
        }
    }
    const long long decodes = spawn_counts().ff_spawn_dec - decoders_before;
    std::fprintf(stderr, "%lld first-frame decodes of %zu files\n", decodes, files.size());
    CHILD_CHECK(decodes == static_cast<long long>(files.size()));
    CHILD_CHECK(as_shown(SharedFirstFrames::instance().shared_first_frame(files[0])) == decoded);
    for (const auto& clip : clips) {
        clip->cleanup();
    }
    return 0;
}

TEST_F(WebMClipTest, FirstFramesOfAWholeCharacterAreDecodedOncePerProcess) {
    constexpr int FILES = 6;
    std::vector<std::string> copies;
    for (int i = 0; i <= FILES; ++i) {
        const fs::path copy = data_.root() / ("clip" + std::to_string(i) + ".webm");
        fs::copy_file(clip_path_, copy);
        copies.push_back(copy.string());
    }
    auto child = pet::testing::ChildProcess::start("character_first_frames", copies);
    EXPECT_EQ(child.wait_for(120.0), 0);
}

// A pet that leaves waits for its clips' leases on the GUI thread; a warm
// worker probing a clip's metadata holds one. The probe ends with the wait,
// not after ffprobe's own 20 s bound. Here ffprobe waits on a pipe nobody
// writes.
TEST_F(WebMClipTest, AClipThatLeavesEndsTheMetadataProbeOfItsWarmAtOnce) {
    const fs::path blocked = data_.root() / "probe-blocked.webm";
    ASSERT_EQ(::mkfifo(blocked.c_str(), 0600), 0);
    auto clip = std::make_unique<WebMClip>(blocked);
    const ClipRef ref(clip.get());
    const long long probes_before = spawn_counts().ff_spawn_probe;
    std::thread warm([ref] { ref.with_clip([](Clip& leased) { leased.warm_meta(); }); });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return spawn_counts().ff_spawn_probe > probes_before; }, WAIT_MS));

    QElapsedTimer left;
    left.start();
    clip.reset();
    EXPECT_LT(left.elapsed(), 10000) << "the leaving clip waited for the probe's own bound";
    warm.join();
}

TEST_F(WebMClipTest, UndecodableFileReportsOneErrorThenFinishes) {
    const std::string whole = pet::testing::read_file(clip_path_);
    const fs::path half = data_.write_file("half.webm", whole.substr(0, whole.size() / 2));
    const fs::path text = data_.write_file("text.webm", "not a video at all\n");
    const fs::path missing = data_.root() / "missing.webm";
    for (const fs::path& path : {missing, half, text}) {
        WebMClip clip(path);
        std::vector<std::string> events;
        QObject::connect(&clip, &Clip::errorOccurred,
                         [&events](const QString&) { events.emplace_back("error"); });
        QObject::connect(&clip, &Clip::finished, [&events] { events.emplace_back("finished"); });
        QObject::connect(&clip, &Clip::frameChanged,
                         [&events](int) { events.emplace_back("frame"); });

        ASSERT_TRUE(clip.start()) << path;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::count(events.begin(), events.end(), "finished") > 0; }, WAIT_MS))
            << path;
        QTest::qWait(100);  // a late second report would arrive meanwhile
        EXPECT_EQ(events, (std::vector<std::string>{"error", "finished"})) << path;
        clip.cleanup();
    }
}

TEST_F(WebMClipTest, BrokenFileIsRetriedAfterADoublingPauseThenGivenUp) {
    const fs::path empty = data_.write_file("empty.webm", "");
    WebMClip clip(empty);
    constexpr double PAUSE_S = 0.5;
    // The pause runs from the reader's failure, a little before the end of
    // the play reaches this thread.
    constexpr qint64 SLACK_MS = 250;
    clip.set_decode_retry_backoff(PAUSE_S);
    int errors = 0;
    int finished = 0;
    QObject::connect(&clip, &Clip::errorOccurred, [&errors](const QString&) { ++errors; });
    QObject::connect(&clip, &Clip::finished, [&finished] { ++finished; });

    QElapsedTimer since_failure;
    for (int failure = 1; failure <= DECODE_GIVE_UP_AFTER; ++failure) {
        if (failure > 1) {
            // Held back at once after a failure; let through once the pause,
            // doubled with every failure, is over.
            EXPECT_FALSE(clip.start()) << failure;
            ASSERT_TRUE(QTest::qWaitFor([&] { return clip.start(); }, WAIT_MS)) << failure;
            EXPECT_GE(since_failure.elapsed(),
                      qint64(PAUSE_S * 1000 * (1 << (failure - 2))) - SLACK_MS)
                << failure;
        } else {
            ASSERT_TRUE(clip.start());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished == failure; }, WAIT_MS)) << failure;
        since_failure.start();
    }
    EXPECT_EQ(errors, DECODE_GIVE_UP_AFTER);
    EXPECT_TRUE(clip.decode_given_up());

    // Given up: no start and no first-frame decode runs a decoder again,
    // however long one waits.
    int spawned = 0;
    {
        SpawnCapture capture([&spawned](const std::shared_ptr<platform::SpawnedProcess>&,
                                        const std::vector<std::string>&) { ++spawned; });
        clip.warm_first_frame();
    }
    EXPECT_FALSE(QTest::qWaitFor([&] { return clip.start(); },
                                 int(PAUSE_S * 1000 * (1 << (DECODE_GIVE_UP_AFTER - 1)) * 1.5)));
    EXPECT_EQ(spawned, 0);
    EXPECT_EQ(errors, DECODE_GIVE_UP_AFTER);
    EXPECT_EQ(clip.decoder_pid(), 0);
    clip.cleanup();
}

TEST_F(WebMClipTest, TimerIntervalFollowsRateSpeedAndThrottle) {
    WebMClip clip(clip_path_);  // 24 fps until the metadata says otherwise
    struct Case {
        double speed;
        int divisor;
        int interval;
    };
    for (const Case& c : {Case{1.0, 1, 42}, Case{1.0, 2, 84}, Case{2.0, 1, 21}, Case{0.0, 1, 417},
                          Case{1.0, 0, 42}}) {
        clip.set_playback_speed(c.speed);
        clip.set_decode_throttle(c.divisor);
        EXPECT_EQ(clip.timer_interval(), c.interval) << c.speed << " x" << c.divisor;
    }
}

TEST_F(WebMClipTest, ThrottleOfTwoDoublesTheFrameIntervalAndDropsNothing) {
    const fs::path longer = make_clip(clip_dir(), "box24.webm", 24);
    WebMClip clip(longer);
    clip.warm_meta();
    clip.set_decode_throttle(2);
    EXPECT_EQ(clip.timer_interval(), 84);
    Recorder rec(clip);

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.frames, iota_frames(24));
    const double mean_gap =
        double(rec.times_ms.back() - rec.times_ms.front()) / double(rec.times_ms.size() - 1);
    EXPECT_GT(mean_gap, 75.0);
    // A loaded machine delays ticks; a throttle applied twice would be 168.
    EXPECT_LT(mean_gap, 160.0);
    clip.cleanup();
}

TEST_F(WebMClipTest, CleanupLeavesNoDecoderChild) {
    // A reader of an earlier test that was already leaving on its own ends
    // its decoder after that clip's cleanup returned (up to a kill's delay).
    ASSERT_TRUE(QTest::qWaitFor([] { return live_children_named("ffmpeg").empty(); }, WAIT_MS));
    WebMClip clip(clip_path_);
    clip.warm_meta();
    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clip.currentFrameNumber() > 0; }, WAIT_MS));
    const long long pid = clip.decoder_pid();
    ASSERT_TRUE(process_exists(pid));

    clip.cleanup();
    EXPECT_FALSE(process_exists(pid));
    EXPECT_EQ(live_children_named("ffmpeg"), std::vector<std::string>{});
    EXPECT_FALSE(OrphanClipRegistry::instance().contains(clip.core().get()));
    EXPECT_FALSE(clip.start());
}

TEST_F(WebMClipTest, FramesOfAnotherSizeAreDroppedAndThePlayStillEnds) {
    const fs::path small = make_clip(clip_dir(), "small.webm", 3, "64x36");
    WebMClip clip(small);
    Recorder rec(clip);
    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_TRUE(rec.frames.empty());
    EXPECT_EQ(rec.finished, 1);
    clip.cleanup();
}

TEST_F(WebMClipTest, SessionEndingRefusesEveryStartAndLogsOnce) {
    std::vector<std::string> lines;
    const log::Sink previous =
        log::set_sink([&](log::Level, std::string_view message) { lines.emplace_back(message); });
    set_session_ending(true);
    set_session_ending(true);
    WebMClip first(clip_path_);
    WebMClip second(clip_path_);
    QSignalSpy errors(&first, &Clip::errorOccurred);
    EXPECT_FALSE(first.start());
    EXPECT_FALSE(second.start());
    EXPECT_FALSE(first.start());
    set_session_ending(false);
    log::set_sink(previous);

    const auto count = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(count("会话结束闸门已置位"), 1);
    EXPECT_EQ(count("会话结束中，拒绝启动 reader"), 3);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(first.decoder_pid(), 0);
    EXPECT_FALSE(first.is_running());
}

// --- fan-out feed ----------------------------------------------------------

class ScriptedSession : public FeedSession {
  public:
    explicit ScriptedSession(std::vector<FeedPoll> script) : script_(std::move(script)) {}
    FeedPoll poll() override {
        if (next_ >= script_.size()) {
            return {};
        }
        return script_[next_++];
    }
    void close() override { closed = true; }
    std::atomic<bool> closed{false};

  private:
    std::vector<FeedPoll> script_;
    std::size_t next_ = 0;
};

class GrantedFeed : public FeedSource {
  public:
    explicit GrantedFeed(std::shared_ptr<FeedSession> session) : session_(std::move(session)) {}
    bool ready() const override { return true; }
    std::shared_ptr<FeedSession> result() override { return session_; }
    void expire() override {}

  private:
    std::shared_ptr<FeedSession> session_;
};

FeedPoll feed_frame(int index) {
    return FeedPoll{FeedKind::Frame, QByteArray(640 * 360 * 4, char(index)), index, {}};
}

TEST_F(WebMClipTest, FeedEndFinishesThePlayWithoutALocalDecoder) {
    WebMClip clip(clip_path_);
    auto session = std::make_shared<ScriptedSession>(
        std::vector<FeedPoll>{feed_frame(3), feed_frame(4), FeedPoll{FeedKind::End, {}, 0, {}}});
    clip.set_feed_source(std::make_shared<GrantedFeed>(session));
    Recorder rec(clip);
    const long long decoders_before = spawn_counts().ff_spawn_dec;

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.frames, (std::vector<int>{3, 4}));
    EXPECT_EQ(spawn_counts().ff_spawn_dec, decoders_before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->closed.load(); }, WAIT_MS));
    clip.cleanup();
}

// The publisher may leave after its own last frame: a fed play then ends
// with the file's last frame instead of waiting for a next loop.
TEST_F(WebMClipTest, AFedPlayEndsWithTheFilesLastFrame) {
    WebMClip clip(clip_path_);
    clip.warm_meta();
    auto session = std::make_shared<ScriptedSession>(
        std::vector<FeedPoll>{feed_frame(N - 2), feed_frame(N - 1)});
    clip.set_feed_source(std::make_shared<GrantedFeed>(session));
    Recorder rec(clip);
    const long long decoders_before = spawn_counts().ff_spawn_dec;

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.frames, (std::vector<int>{N - 2, N - 1}));
    EXPECT_EQ(spawn_counts().ff_spawn_dec, decoders_before);
    clip.cleanup();
}

TEST_F(WebMClipTest, FeedAbortFallsBackToTheLocalDecoderFromFrameZero) {
    WebMClip clip(clip_path_);
    clip.warm_meta();
    auto session = std::make_shared<ScriptedSession>(std::vector<FeedPoll>{
        feed_frame(2), FeedPoll{FeedKind::Abort, {}, 0, FeedAbortReason::Watchdog}});
    clip.set_feed_source(std::make_shared<GrantedFeed>(session));
    Recorder rec(clip);
    clip.pause();  // let the fallback discard the feed frame before anything is shown

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clip.decoder_pid() != 0; }, WAIT_MS));
    clip.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.finished > 0; }, WAIT_MS));
    EXPECT_EQ(rec.shown(), iota_frames(N));
    clip.cleanup();
}

// --- a decoder that ignores SIGTERM ------------------------------------------

// Runs with the locator pointed at a stand-in that ignores SIGTERM and
// never writes a frame: cleanup must still end it, by kill, within about a
// second (terminate, half a second, kill), well before the 2 s that cleanup
// would otherwise wait for the reader.
PET_TEST_CHILD(stubborn_decoder_cleanup) {
    pet::testing::ChildApplication<QCoreApplication> app;
    WebMClip clip(args.at(0));
    if (!clip.start()) {
        return 2;
    }
    // Up when the stand-in has set its signal disposition and said so.
    const auto up = [&] { return clip.decoder_pid() != 0 && fs::exists(args.at(1)); };
    QElapsedTimer wait;
    wait.start();
    while (!up() && wait.elapsed() < WAIT_MS) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    const long long pid = clip.decoder_pid();
    if (!up()) {
        return 3;
    }
    QElapsedTimer timer;
    timer.start();
    clip.cleanup();
    const qint64 took = timer.elapsed();
    if (process_exists(pid)) {
        return 4;
    }
    if (took > 1900) {
        return 5;
    }
    return OrphanClipRegistry::instance().contains(clip.core().get()) ? 6 : 0;
}

TEST_F(WebMClipTest, DecoderIgnoringTerminateIsKilledWithinAboutOneSecond) {
    const fs::path script = data_.root() / "stubborn-ffmpeg";
    const fs::path ready = data_.root() / "stubborn-ready";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\ntrap '' TERM\n: > '" << ready.string() << "'\nexec sleep 30\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    auto child = pet::testing::ChildProcess::start("stubborn_decoder_cleanup",
                                                   {clip_path_.string(), ready.string()},
                                                   {"KYV_PET_FFMPEG=" + script.string()});
    EXPECT_EQ(child.wait_for(60.0), 0);
}

}  // namespace
}  // namespace pet::media
