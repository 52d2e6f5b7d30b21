// What a WebM clip records for the diagnostics: the memory forensics'
// counters and reader registry, the media caches' collector, the
// performance timings, and nothing while the diagnostics are off.
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "pet/base/mem_debug.h"
#include "pet/base/perf_stats.h"
#include "pet/media/decoded_frames.h"
#include "pet/media/media_memory_figures.h"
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

constexpr int WAIT_MS = 10000;  // generous: decoders start slowly on a loaded machine

// The named entries of the diagnostics snapshot as "key=value ...", absent
// ones as "key=absent", so a mismatch shows every figure at once.
std::string figures(std::initializer_list<const char*> keys) {
    const auto snapshot = mem_debug::snapshot();
    std::string out;
    for (const char* key : keys) {
        const auto found = snapshot.find(key);
        const std::string value = found == snapshot.end()     ? "absent"
                                  : found->second.is_string() ? found->second.get<std::string>()
                                                              : found->second.dump();
        out += (out.empty() ? "" : " ") + std::string(key) + "=" + value;
    }
    return out;
}

std::int64_t counter(const char* name) {
    const auto snapshot = mem_debug::snapshot();
    const auto found = snapshot.find(name);
    return found == snapshot.end() ? 0 : found->second.get<std::int64_t>();
}

std::int64_t perf_count(const std::string& name) {
    for (const auto& [key, metric] : perfstats::snapshot()) {
        if (key == name) {
            return metric.count;
        }
    }
    return 0;
}

TEST(ReaderQueueText, ListsEachReaderAsFramesAndWholeKibibytes) {
    struct Case {
        std::vector<mem_debug::ReaderLoad> readers;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, "-"},
        {{{"idle.webm#3", 8, 8 * 921600}}, "idle.webm#3:8f/7200K"},
        {{{"a.webm#1", 0, 0}, {"b.webm#12", 1, 2047}}, "a.webm#1:0f/0K,b.webm#12:1f/1K"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reader_queue_text(c.readers), c.text);
    }
}

class WebMDiagnosticsTest : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        mem_debug::reset_for_tests();
        perfstats::reset_for_tests();
    }
    void TearDown() override {
        mem_debug::reset_for_tests();
        perfstats::reset_for_tests();
    }
};

TEST_F(WebMDiagnosticsTest, PlayCountsFramesAndListsTheReaderUntilCleanup) {
    mem_debug::ENABLED.store(true);
    WebMClip clip(make_clip(clip_dir(), "box6.webm", 6));
    clip.warm_meta();
    QSignalSpy finished(&clip, &Clip::finished);

    ASSERT_TRUE(clip.start());
    const auto readers = mem_debug::live_readers();
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_EQ(readers[0].label, "box6.webm#1");
    EXPECT_EQ(readers[0].bytes, readers[0].frames * WEBM_FRAME_BYTES);

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, WAIT_MS));
    EXPECT_EQ(counter("frames_cons"), 6);
    EXPECT_GE(counter("frames_dec"), 6);

    clip.cleanup();
    EXPECT_TRUE(QTest::qWaitFor([] { return mem_debug::live_readers().empty(); }, WAIT_MS));
    EXPECT_TRUE(QTest::qWaitFor([] { return counter("ff_done") >= 1; }, WAIT_MS));
}

TEST_F(WebMDiagnosticsTest, PerfTimingsAreRecordedAndMemoryDiagnosticsOffRegisterNothing) {
    perfstats::ENABLED.store(true);
    // A file of its own, new in each repetition: a first frame shared by
    // another test, or by this one before, would skip the decode.
    static int repetition = 0;
    WebMClip clip(make_clip(clip_dir(), "perf4-" + std::to_string(++repetition) + ".webm", 4));
    clip.warm_meta();
    clip.warm_first_frame();
    QSignalSpy finished(&clip, &Clip::finished);

    ASSERT_TRUE(clip.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, WAIT_MS));
    EXPECT_TRUE(mem_debug::live_readers().empty());
    clip.cleanup();

    EXPECT_EQ(perf_count("webm.first_frame"), 1);
    EXPECT_GE(perf_count("webm.decode"), 4);
    EXPECT_GE(perf_count("webm.queue_wait"), 4);
    EXPECT_EQ(perf_count("webm.consume"), 4);
    EXPECT_EQ(
        figures({"ff_spawn_dec", "ff_done", "frames_dec", "frames_cons", "clips", "reader_q"}),
        "ff_spawn_dec=absent ff_done=absent frames_dec=absent frames_cons=absent "
        "clips=absent reader_q=absent");
}

// --- the caches' collector, in a fresh process ---------------------------

// Each failed figure goes to standard error; the exit code tells the test.
struct ChildChecks {
    int failures = 0;
    void expect_figures(std::initializer_list<const char*> keys, const std::string& want) {
        const std::string got = figures(keys);
        if (got != want) {
            ++failures;
            std::fprintf(stderr, "figures: got \"%s\", want \"%s\"\n", got.c_str(), want.c_str());
        }
    }
    // Waits for the figures, then checks them.
    void await_figures(std::initializer_list<const char*> keys, const std::string& want) {
        (void)QTest::qWaitFor([&] { return figures(keys) == want; }, WAIT_MS);
        expect_figures(keys, want);
    }
};

// The collector is registered when a clip is made with the diagnostics on,
// which a fresh process guarantees to be the first time.
PET_TEST_CHILD(media_memory_collector) {
    pet::testing::ChildApplication<QApplication> app;  // pixmaps need a GUI application
    mem_debug::set_enabled(true, 3600);
    ChildChecks checks;

    auto clip = std::make_unique<WebMClip>(args.at(0));
    checks.expect_figures({"clips", "readers", "q_frames", "q_bytes", "reader_q", "ff_clips",
                           "ff_bytes", "img_clips", "img_bytes", "pm_clips", "pm_bytes"},
                          "clips=1 readers=0 q_frames=0 q_bytes=0 reader_q=- ff_clips=0 "
                          "ff_bytes=0 img_clips=0 img_bytes=0 pm_clips=0 pm_bytes=0");

    clip->warm_meta();
    clip->warm_first_frame();
    // The first frame is held cut to its visible box.
    const long long kept = visible_part(clip->core()->first_image()).image.sizeInBytes();
    CHILD_CHECK(kept < WEBM_FRAME_BYTES);
    checks.expect_figures({"ff_clips", "ff_bytes", "ff_done"},
                          "ff_clips=1 ff_bytes=" + std::to_string(kept) + " ff_done=1");

    // Paused, the reader fills the queue and waits for room.
    clip->pause();
    CHILD_CHECK(clip->start());
    checks.await_figures({"readers", "q_frames", "q_bytes", "reader_q"},
                         "readers=1 q_frames=8 q_bytes=7372800 reader_q=box24.webm#1:8f/7200K");

    clip->resume();
    (void)QTest::qWaitFor([&] { return clip->currentFrameNumber() > 0; }, WAIT_MS);
    // Playing converts nothing to a pixmap; a caller that asks gets one.
    checks.expect_figures({"img_clips", "img_bytes", "pm_clips", "pm_bytes"},
                          "img_clips=1 img_bytes=921600 pm_clips=0 pm_bytes=0");
    CHILD_CHECK(!clip->currentPixmap().isNull());
    checks.expect_figures({"pm_clips", "pm_bytes"}, "pm_clips=1 pm_bytes=921600");

    clip->cleanup();
    checks.await_figures(
        {"clips", "readers", "reader_q", "ff_clips", "ff_bytes", "img_clips", "pm_clips"},
        "clips=1 readers=0 reader_q=- ff_clips=0 ff_bytes=0 img_clips=0 pm_clips=0");
    clip.reset();
    checks.expect_figures({"clips"}, "clips=0");
    mem_debug::reset_for_tests();
    return checks.failures == 0 ? 0 : 1;
}

TEST_F(WebMDiagnosticsTest, CachesCollectorFollowsClipsReadersAndFrames) {
    const fs::path path = make_clip(clip_dir(), "box24.webm", 24);
    auto child = pet::testing::ChildProcess::start("media_memory_collector", {path.string()});
    EXPECT_EQ(child.wait_for(60.0), 0);
}

}  // namespace
}  // namespace pet::media
