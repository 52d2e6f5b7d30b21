#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pet/base/named_thread.h"
#include "pet/media/ffmpeg_decoder.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/spawn_funnel.h"
#include "pet/platform/thread_event.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace pet::media {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An endless decoder: a generated input, raw frames on standard output.
std::vector<std::string> endless_decoder() {
    return {FfmpegLocator::instance().ffmpeg().string(),
            "-hide_banner",
            "-loglevel",
            "error",
            "-re",
            "-f",
            "lavfi",
            "-i",
            "color=c=black:s=32x32:r=25",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "rgba",
            "-"};
}

// State letter and parent of a process, from /proc; nothing when gone.
struct ProcState {
    char state;
    pid_t parent;
    std::string command;
};
std::optional<ProcState> proc_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    ProcState result{};
    result.command = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    rest >> result.state >> result.parent;
    return result;
}

bool ffmpeg_child_of(pid_t pid, pid_t parent) {
    const auto state = proc_state(pid);
    return state && state->state != 'Z' && state->command == "ffmpeg" && state->parent == parent;
}

// Starts three decoders from a worker thread that then ends, writes their
// pids and waits to be killed. The decoders must outlive the worker. Their
// output goes to /dev/null so that no broken pipe ends them: only the
// kill-with-parent can.
PET_TEST_CHILD(three_decoders) {
    std::vector<std::shared_ptr<platform::SpawnedProcess>> decoders;
    std::thread worker([&decoders] {
        for (int i = 0; i < 3; ++i) {
            decoders.push_back(spawn_child(endless_decoder(), {false, false}));
        }
    });
    worker.join();
    {
        std::ofstream out(args.at(0) + ".tmp");
        for (const auto& decoder : decoders) {
            out << decoder->pid() << "\n";
        }
    }
    fs::rename(args.at(0) + ".tmp", args.at(0));
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}

class SpawnFunnel : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        if (!FfmpegLocator::instance().available()) {
            GTEST_SKIP() << FfmpegLocator::instance().unavailable_reason();
        }
    }
};

TEST_F(SpawnFunnel, DecodersDieWithTheirKilledParent) {
    const fs::path pid_file = data_.root() / "pids";
    auto child = pet::testing::ChildProcess::start("three_decoders", {pid_file.string()});
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!fs::exists(pid_file) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<pid_t> pids;
    std::ifstream in(pid_file);
    for (pid_t pid = 0; in >> pid;) {
        pids.push_back(pid);
    }
    ASSERT_EQ(pids.size(), 3u);
    for (pid_t pid : pids) {
        EXPECT_TRUE(ffmpeg_child_of(pid, child.pid())) << pid;
    }

    child.kill(SIGKILL);
    const auto killed = Clock::now();
    EXPECT_EQ(child.wait_for(30.0), 128 + SIGKILL);
    // The kernel kills them with the parent; the bound only allows for a
    // loaded machine.
    bool any_left = true;
    while (any_left && Clock::now() - killed < std::chrono::seconds(10)) {
        any_left = false;
        for (pid_t pid : pids) {
            const auto state = proc_state(pid);
            any_left |= state && state->state != 'Z' && state->command == "ffmpeg";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(any_left) << "ffmpeg children outlived their parent";
}

TEST_F(SpawnFunnel, CaptureScopesNestAndSeeTheirThreadsChildren) {
    const std::vector<std::string> lookup = {FfmpegLocator::instance().ffmpeg().string(),
                                             "-version"};
    const SpawnCounts before = spawn_counts();
    std::vector<std::string> seen;
    SpawnCapture outer([&seen](const auto&, const auto& argv) { seen.push_back(argv.at(1)); });
    spawn_child(lookup)->wait_for(10.0);
    {
        SpawnCapture inner([](const auto&, const auto&) { throw std::runtime_error("ignored"); });
        auto decoder = spawn_child(endless_decoder());
        EXPECT_EQ(inner.process(), decoder);
        decoder->kill();
        EXPECT_EQ(decoder->wait_for(30.0), 128 + SIGKILL);
    }
    std::shared_ptr<platform::SpawnedProcess> elsewhere;
    std::thread([&] { elsewhere = spawn_child(lookup); }).join();
    auto decoder = spawn_child(endless_decoder());

    EXPECT_EQ(seen, (std::vector<std::string>{"-version", "-hide_banner"}));
    EXPECT_EQ(outer.process(), decoder);  // the decoder after the lookup
    EXPECT_EQ(outer.processes().size(), 2u);
    const SpawnCounts after = spawn_counts();
    EXPECT_EQ(after.ff_spawn_dec - before.ff_spawn_dec, 2);
    EXPECT_EQ(after.ff_spawn_probe - before.ff_spawn_probe, 2);
}

TEST_F(SpawnFunnel, ChildrenInheritNoDescriptorAndBadProgramsFail) {
    const int leaked = ::open(data_.root().c_str(), O_RDONLY);  // no O_CLOEXEC on purpose
    ASSERT_GE(leaked, 3);
    auto readlink = spawn_child({"/usr/bin/readlink", "/proc/self/fd/" + std::to_string(leaked)});
    EXPECT_EQ(readlink->wait_for(10.0), 1);  // not there in the child
    ::close(leaked);
    EXPECT_THROW(spawn_child({(data_.root() / "missing").string()}), platform::SpawnError);
}

// A decode replaced while its start still waits behind others is dropped
// before any child exists: a queue of stale starts costs no forks.
TEST_F(SpawnFunnel, AbandonedStartMakesNoChild) {
    const SpawnCounts before = spawn_counts();
    platform::SpawnOptions options;
    options.abandoned = [] { return true; };
    EXPECT_THROW(spawn_child(endless_decoder(), options), platform::SpawnError);
    EXPECT_THROW(FfmpegDecoder(FfmpegLocator::instance().ffmpeg(), data_.root() / "any.webm",
                               ffmpeg_input_params(), [] { return true; }),
                 platform::SpawnError);
    EXPECT_EQ(spawn_counts().ff_spawn_dec, before.ff_spawn_dec);
}

TEST_F(SpawnFunnel, ProbeCountsFramesAndDuration) {
    const fs::path video = data_.root() / "two seconds.webm";
    auto encoder = platform::spawn_process(
        {FfmpegLocator::instance().ffmpeg().string(), "-v", "error", "-f", "lavfi", "-i",
         "testsrc=size=64x36:rate=24", "-frames:v", "48", "-c:v", "libvpx-vp9", "-deadline",
         "realtime", "-cpu-used", "8", "-y", video.string()},
        {false, false});
    ASSERT_EQ(encoder->wait_for(60.0), 0);
    const MediaMeta meta = probe_frame_count(video);
    EXPECT_EQ(meta.frames, 48);
    EXPECT_NEAR(meta.duration, 2.0, 0.05);

    pet::testing::TempDataDir other;
    const fs::path text = other.write_file("not-a-video.webm", "hello");
    EXPECT_THROW(probe_frame_count(text), ProbeError);
}

// The names of this process's threads, as `ps -L` shows them.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) {
            names.push_back(name);
        }
    }
    return names;
}

TEST_F(SpawnFunnel, SpawnerAndWorkerThreadsCarryTheirNames) {
    spawn_child({FfmpegLocator::instance().ffmpeg().string(), "-version"})->wait_for(10.0);
    platform::ThreadEvent done;
    NamedThread worker("webm-reader-1234567");
    worker.start([&done] { done.wait_for(30.0); });
    // The worker names itself once it runs.
    const auto named = [](const std::string& name) {
        const std::vector<std::string> names = thread_names();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!named("webm-reader-123") && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(named("webm-reader-123"));  // what the kernel keeps of the name
    EXPECT_TRUE(named("pet-spawner"));
    done.set();
    EXPECT_TRUE(worker.join_for(30.0));
}

TEST(FfmpegLookup, EnvironmentOverride) {
    ::setenv("PET_TEST_FFPROBE", "/nonexistent/ffprobe", 1);
    ExecutableLookup lookup = find_executable("ffprobe", "PET_TEST_FFPROBE");
    EXPECT_FALSE(lookup.path);
    EXPECT_NE(lookup.error.find("/nonexistent/ffprobe"), std::string::npos);
    ::setenv("PET_TEST_FFPROBE", "/usr/bin/readlink", 1);
    lookup = find_executable("ffprobe", "PET_TEST_FFPROBE");
    EXPECT_EQ(lookup.path, fs::path("/usr/bin/readlink"));
    ::unsetenv("PET_TEST_FFPROBE");
    EXPECT_FALSE(find_executable("no-such-program-here", "PET_TEST_FFPROBE").path);
}

}  // namespace
}  // namespace pet::media
