// The media layer's worker threads at the end of the process and of their
// clip: stopped and joined within a bound before anything they use is torn
// down, so that nothing runs on into the destruction of the statics.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "pet/base/named_thread.h"
#include "pet/media/media_workers.h"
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

std::vector<fs::path> files_under(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_directory()) {
            found.push_back(it->path());
        }
    }
    return found;
}

TEST(MediaWorkers, StopAllStopsAndJoinsWithinItsBound) {
    auto obedient_stop = std::make_shared<WorkerStop>();
    auto obedient = std::make_shared<NamedThread>("test-obedient");
    obedient->start([obedient_stop] {
        while (!obedient_stop->requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    MediaWorkers::instance().enlist(obedient, [obedient_stop] { obedient_stop->request(); });

    std::atomic<bool> release{false};
    auto deaf = std::make_shared<NamedThread>("test-deaf");
    deaf->start([&release] {
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    MediaWorkers::instance().enlist(deaf, [] {});

    // The bound leaves the obedient worker ample time on a loaded machine.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(MediaWorkers::instance().stop_all(2.0), 1u);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 10.0);  // bounded, however slow the machine
    EXPECT_FALSE(obedient->alive());
    EXPECT_TRUE(deaf->alive());

    release.store(true);
    EXPECT_EQ(MediaWorkers::instance().stop_all(30.0), 0u);
    EXPECT_FALSE(deaf->alive());
}

TEST(WorkerStop, ATouchRunsOnlyBeforeTheStop) {
    WorkerStop stop;
    int touched = 0;
    EXPECT_TRUE(stop.touch([&] { ++touched; }));
    stop.request();
    EXPECT_FALSE(stop.touch([&] { ++touched; }));
    EXPECT_EQ(touched, 1);
    EXPECT_TRUE(stop.requested());
}

// --- a probe at the end of the process --------------------------------------

// Set before anything of the media layer exists, so that the exit runs this
// after the media layer's statics are gone: it opens the stand-in ffprobe's
// gate and lets a probe that is still running save its answer.
std::string exit_gate;

WebMClip* volatile left_at_exit = nullptr;

constexpr const char* PROBE_THREAD = "pet-warm-meta";

bool thread_running(const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string running;
        if (std::getline(comm, running) && running == name) {
            return true;
        }
    }
    return false;
}

void open_gate_late() {
    std::ofstream(exit_gate).put('1');
    // A probe left running reads the answer now and saves it before its
    // thread ends; one that was stopped has ended already.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (thread_running(PROBE_THREAD) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Starts a metadata probe on a background thread (the stand-in ffprobe
// answers only once the gate is open), then ends in one of three ways: a
// return from main, std::exit with the application object alive, or the
// clip's own cleanup before the return. The clip is otherwise left to the
// exit, as a program that quits in the middle of a play leaves it.
PET_TEST_CHILD(probe_then_exit) {
    exit_gate = args.at(2);
    std::atexit(open_gate_late);
    fs::current_path(args.at(1));
    const std::string& mode = args.at(3);
    pet::testing::ChildApplication<QCoreApplication> app;
    auto* clip = new WebMClip(args.at(0));
    // Left to the exit on purpose; reachable from here, so the leak checker
    // does not count what the test means to leave behind.
    left_at_exit = clip;
    const long long before = spawn_counts().ff_spawn_probe;
    (void)clip->frameCount();
    QElapsedTimer wait;
    wait.start();
    while (spawn_counts().ff_spawn_probe == before && wait.elapsed() < 20000) {
        QThread::msleep(2);
    }
    if (spawn_counts().ff_spawn_probe == before) {
        return 3;
    }
    if (mode == "exit") {
        std::exit(0);
    }
    if (mode == "cleanup") {
        delete clip;
        return MediaWorkers::instance().running() == 0 ? 0 : 4;
    }
    return 0;
}

class ProbeAtExit : public pet::testing::DataDirTest {};

TEST_F(ProbeAtExit, NoProbeOutlivesItsProcessOrItsClip) {
    const fs::path clip = make_clip(clip_dir(), "box6.webm", 6);
    const fs::path gate = data_.root() / "gate";
    const fs::path stand_in = data_.write_file(
        "ffprobe", "#!/bin/sh\nwhile [ ! -e '" + gate.string() +
                       "' ]; do sleep 0.01; done\n"
                       "echo '{\"streams\":[{\"nb_read_packets\":\"6\",\"duration\":\"0.25\"}],"
                       "\"format\":{\"duration\":\"0.25\"}}'\n");
    fs::permissions(stand_in, fs::perms::owner_all);

    constexpr int RUNS_PER_MODE = 12;
    for (const std::string mode : {"return", "exit", "cleanup"}) {
        for (int run = 0; run < RUNS_PER_MODE; ++run) {
            const fs::path folder = data_.root() / (mode + std::to_string(run));
            const fs::path cwd = folder / "cwd";
            const fs::path cache = folder / "cache";
            fs::create_directories(cwd);
            fs::remove(gate);
            auto child = pet::testing::ChildProcess::start(
                "probe_then_exit", {clip.string(), cwd.string(), gate.string(), mode},
                {"KYV_PET_FFPROBE=" + stand_in.string(), "XDG_CACHE_HOME=" + cache.string()});
            ASSERT_EQ(child.wait_for(60.0), 0) << mode << " run " << run;
            // The answer came only after the probe had to be stopped: nothing
            // may have been saved, in the cache or anywhere else.
            EXPECT_EQ(files_under(cwd), std::vector<fs::path>{}) << mode << " run " << run;
            EXPECT_EQ(files_under(cache), std::vector<fs::path>{}) << mode << " run " << run;
        }
    }
}

}  // namespace
}  // namespace pet::media
