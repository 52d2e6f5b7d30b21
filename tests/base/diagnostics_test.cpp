#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QObject>

#include "pet/base/gui_stall_sampler.h"
#include "pet/base/json_dialect.h"
#include "pet/base/mem_debug.h"
#include "pet/base/perf_stats.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_data_dir.h"

// Kept out of the anonymous namespace and exported (the test binary is
// linked with its symbols exported) so the stall sampler can name it.
namespace pet_stall_test {

__attribute__((noinline)) void busy_gui_work(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    volatile unsigned long spins = 0;
    // Mostly spinning in this frame, rarely reading the clock: a sample
    // taken inside the clock (deep under a sanitizer's interceptors) would
    // not reach this function's name.
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 100000; ++i) {
            spins = spins + 1;
        }
    }
}

}  // namespace pet_stall_test

namespace {

namespace fs = std::filesystem;
namespace perf = pet::perfstats;
namespace mem = pet::mem_debug;
namespace stall = pet::gui_stall_sampler;
using pet::json::Json;
using pet::log::Level;
using pet::testing::CapturedLog;
using pet::testing::ChildProcess;
using pet::testing::read_file;

// --- performance counters -----------------------------------------------------

class PerfStatsTest : public pet::testing::DataDirTest {
  protected:
    void SetUp() override { perf::reset_for_tests(); }
    void TearDown() override { perf::reset_for_tests(); }
};

TEST_F(PerfStatsTest, NothingIsRecordedWhileOff) {
    perf::note("webm.queue_drop");
    perf::time("webm.decode", 0.5);
    EXPECT_TRUE(perf::snapshot().empty());
}

TEST_F(PerfStatsTest, LogFormAndFileForm) {
    perf::enable();
    perf::note("webm.poll_empty");
    perf::note("webm.poll_empty", 4);
    for (int i = 0; i < 3; ++i)
        perf::time("rebuild.total", 0.003);
    perf::note("ärger.count");
    const auto lines = perf::log_lines(perf::snapshot());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "perfstats rebuild.total: count=3 total=0.009000s avg=3.000ms",
                         "perfstats webm.poll_empty: count=5",
                         "perfstats ärger.count: count=1",
                     }));

    perf::reset_for_tests();
    perf::enable();
    perf::note("webm.poll_empty", 5);
    for (int i = 0; i < 3; ++i)
        perf::time("rebuild.total", 0.125);
    perf::note("ärger.count");
    const fs::path out = data_.root() / "perf.json";
    perf::set_output_path(out);
    CapturedLog log;
    perf::dump();
    EXPECT_TRUE(log.lines().empty());
    // First-use order, non-ASCII as itself, totals always with a fraction.
    EXPECT_EQ(read_file(out),
              "{\n  \"webm.poll_empty\": {\n    \"count\": 5,\n    \"total\": 0.0\n  },\n"
              "  \"rebuild.total\": {\n    \"count\": 3,\n    \"total\": 0.375\n  },\n"
              "  \"ärger.count\": {\n    \"count\": 1,\n    \"total\": 0.0\n  }\n}");
}

TEST_F(PerfStatsTest, UnwritableFileFallsBackToTheLog) {
    perf::enable();
    perf::note("predict.hit");
    fs::create_directories(data_.root() / "taken" / "perf.json" / "x");
    perf::set_output_path(data_.root() / "taken" / "perf.json");
    CapturedLog log;
    perf::dump();
    EXPECT_EQ(log.matching("perfstats dump 落盘失败 ", Level::Warning).size(), 1u);
    EXPECT_EQ(log.matching("perfstats predict.hit: count=1", Level::Info).size(), 1u);
}

PET_TEST_CHILD(perf_exit) {
    perf::init_from_environment();
    perf::note("rebuild.calls", 2);
    perf::time("webm.decode", 0.25);
    return 0;  // a normal exit: the registered dump runs
}

TEST_F(PerfStatsTest, NormalExitWritesTheCounters) {
    const fs::path out = data_.root() / "exit-perf.json";
    auto child = ChildProcess::start("perf_exit", {},
                                     {"PET_PERF_STATS=1", "PET_PERF_STATS_FILE=" + out.string()});
    ASSERT_EQ(child.wait_for(20.0), 0);
    const Json doc = pet::json::parse(read_file(out));
    EXPECT_EQ(doc["rebuild.calls"]["count"], 2);
    EXPECT_EQ(doc["webm.decode"]["count"], 1);
    EXPECT_DOUBLE_EQ(doc["webm.decode"]["total"].get<double>(), 0.25);

    // Empty switch: nothing recorded, nothing written, the file name alone
    // does nothing.
    const fs::path none = data_.root() / "none.json";
    auto off = ChildProcess::start("perf_exit", {},
                                   {"PET_PERF_STATS=", "PET_PERF_STATS_FILE=" + none.string()});
    ASSERT_EQ(off.wait_for(20.0), 0);
    EXPECT_FALSE(fs::exists(none));
}

// --- memory forensics -----------------------------------------------------------

class MemDebugTest : public ::testing::Test {
  protected:
    void SetUp() override { mem::reset_for_tests(); }
    void TearDown() override { mem::reset_for_tests(); }
};

struct FakeQueue : mem::FrameQueueProbe {
    Load value;
    Load load() const override { return value; }
};
struct FakeThread : mem::ReaderThreadProbe {
    bool alive = true;
    bool running() const override { return alive; }
};

TEST(MemDebugEnv, SwitchWords) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"Yes ", true}, {" on", true}, {"TRUE", true},  {"1", true},
                 {"2", false},   {"", false},   {"y es", false}, {"enabled", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(mem::env_value_enables(c.value), c.on) << '"' << c.value << '"';
    }
}

TEST_F(MemDebugTest, LineMergesCountersAndCollectorsInKeyOrder) {
    EXPECT_EQ(mem::format_line().rfind("[MEM] t=0.0s", 0), 0u);
    mem::bump("ff_spawn_dec");
    mem::bump("ff_spawn_dec", 2);
    mem::bump("clips", 1);
    mem::register_collector([] { return Json{{"q_frames", 8}, {"clips", 5}}; });
    mem::register_collector([]() -> Json { throw std::runtime_error("broken collector"); });
    mem::register_collector([] { return Json::array({1, 2}); });
    mem::register_collector([] { return Json{{"reader_q", "a#1:3"}}; });
    const auto snap = mem::snapshot();
    EXPECT_EQ(snap.at("clips"), 5);  // a later key overwrites a counter
    EXPECT_EQ(snap.at("ff_spawn_dec"), 3);
    const std::string line = mem::format_line("MEM");
    EXPECT_NE(line.find("t=0.0s clips=5 ff_spawn_dec=3"), std::string::npos) << line;
    EXPECT_NE(line.find(" q_frames=8 reader_q=a#1:3"), std::string::npos) << line;
}

TEST_F(MemDebugTest, ReaderRegistry) {
    auto queue = std::make_shared<FakeQueue>();
    queue->value = {3, 3 * 1000};
    auto thread = std::make_shared<FakeThread>();
    mem::note_reader("idle.webm#1", queue, thread, 1000);
    EXPECT_TRUE(mem::live_readers().empty()) << "nothing is registered while off";

    CapturedLog log;
    mem::set_enabled(true, 1.0);
    EXPECT_EQ(log.matching("内存取证已启用（KYVPET_MEM_DEBUG=1，每 5s 一行）——仅诊断，默认关闭",
                           Level::Info)
                  .size(),
              1u);
    mem::note_reader("idle.webm#1", queue, thread, 1000);
    auto replacement = std::make_shared<FakeQueue>();
    replacement->value = {1, 500};
    mem::note_reader("idle.webm#1", replacement, thread, 500);
    auto dead_thread = std::make_shared<FakeThread>();
    mem::note_reader("walk.webm#2", queue, dead_thread, 1000);
    dead_thread->alive = false;
    {
        auto gone_queue = std::make_shared<FakeQueue>();
        mem::note_reader("turn.webm#3", gone_queue, thread, 1000);
    }
    auto live = mem::live_readers();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].label, "idle.webm#1");
    EXPECT_EQ(live[0].frames, 1);
    EXPECT_EQ(live[0].bytes, 500);
    // The dead entries are gone: a running thread again does not revive them.
    dead_thread->alive = true;
    EXPECT_EQ(mem::live_readers().size(), 1u);
}

// --- GUI stall sampler ----------------------------------------------------------

TEST(GuiStallSampler, SummaryOfTheInnermostSixFrames) {
    std::vector<pet::platform::StackFrame> frames = {
        {"/src/pet/a.cpp", 10, "inner"},
        {"C:\\src\\b.cpp", 20, "b"},
        {"", 0, "c"},
        {"d.cpp", 4, "d"},
        {"e.cpp", 5, "e"},
        {"f.cpp", 6, "f"},
        {"g.cpp", 7, "outer-not-kept"},
    };
    EXPECT_EQ(stall::summarize(frames),
              "f.cpp:6:f <- e.cpp:5:e <- d.cpp:4:d <- c <- b.cpp:20:b <- a.cpp:10:inner");
}

TEST(GuiStallSampler, GapReportLogsChangesOldestFirst) {
    std::vector<stall::Sample> samples;
    const char* summaries[] = {"old", "A", "A", "B", "B", "A", "A"};
    for (int i = 0; i < 7; ++i)
        samples.push_back({100.0 + 0.05 * i, summaries[i]});
    const double now = 100.0 + 0.05 * 6 + 0.01;
    // Selected: time >= now - 0.2 - 0.05, i.e. the last five samples.
    const auto lines = stall::gap_report(samples, now, 0.2);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "GUI 冻结现场（200ms，5 个采样点，旧→新）：",
                         "  [t-210ms] A",
                         "  [t-160ms] B",
                         "  [t-60ms] A",
                     }));
    EXPECT_TRUE(stall::gap_report({}, now, 0.3).empty());
    EXPECT_TRUE(stall::gap_report(samples, now + 10.0, 0.3).empty());

    stall::SampleRing ring;
    for (std::size_t i = 0; i < stall::RING_CAPACITY + 10; ++i)
        ring.append(i, "x");
    const auto kept = ring.copy();
    ASSERT_EQ(kept.size(), stall::RING_CAPACITY);
    EXPECT_EQ(kept.front().time, 10.0);
}

TEST(GuiStallSampler, BlockedGuiThreadShowsInTheLog) {
    auto window = std::make_unique<QObject>();
    stall::attach(window.get());
    ASSERT_TRUE(stall::attached());
    stall::attach(window.get());  // a second attach does nothing

    pet_stall_test::busy_gui_work(0.6);
    CapturedLog log;
    stall::dump_gap(0.5);
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, Level::Warning);
    EXPECT_EQ(lines[0].text.rfind("GUI 冻结现场（500ms，", 0), 0u) << lines[0].text;
    bool named = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text.rfind("  [t-", 0), 0u) << lines[i].text;
        named = named || lines[i].text.find("pet_stall_test::busy_gui_work") != std::string::npos;
    }
    EXPECT_TRUE(named) << lines[1].text;

    window.reset();  // destroying the window stops the sampler
    EXPECT_FALSE(stall::attached());
    log.clear();
    stall::dump_gap(0.5);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
