// CPU time per displayed frame of the same 640×360 transparent clip played
// in real time, once through FrameSeqClip (its frame sequence made by the
// real conversion) and once through WebMClip (its decoder child included).
// Each play runs the event loop until `finished` and starts the clip again
// at once, as a looping idle animation does. Process CPU covers every
// thread (GUI, reader, prefetch); the decoder child's CPU is read from
// RUSAGE_CHILDREN once every child has been reaped.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include "pet/media/ffmpeg_locator.h"
#include "pet/media/frame_convert.h"
#include "pet/media/frameseq_clip.h"
#include "pet/media/frameseq_store.h"
#include "pet/media/webm_clip.h"
#include "pet/platform/process_spawner.h"
#include "tests/media/bench/bench_clip.h"

namespace {
namespace fs = std::filesystem;
using namespace pet::media;

constexpr int CLIP_FRAMES = 96;
constexpr int PLAYS_PER_ITERATION = 2;
constexpr int PLAY_BOUND_MS = 60000;

struct BenchClip {
    fs::path dir;
    fs::path video;
    fs::path frames;

    BenchClip() {
        char pattern[] = "/tmp/clip-cost-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        const fs::path ffmpeg = find_executable("ffmpeg", FFMPEG_ENV).path.value_or("");
        video = dir / "idle.webm";
        bench::make_alpha_disc_webm(ffmpeg, video, CLIP_FRAMES);
        // Both conversion stages, as a provisioned generation has them.
        frames = dir / "frames";
        fs::create_directories(frames);
        if (!convert_to_frames(ffmpeg, video, frames).ok()) {
            throw std::runtime_error("stage one failed");
        }
        if (unblend_frames_in_place(frames).reencoded != CLIP_FRAMES) {
            throw std::runtime_error("stage two skipped frames");
        }
        std::ofstream(frames / "meta.json")
            << meta_text(24.0, video.filename().string(), frames_on_disk(frames),
                         source_sha256(video).value_or(""));
    }
    ~BenchClip() { fs::remove_all(dir); }
};

BenchClip& bench_clip() {
    static BenchClip instance;
    return instance;
}

double process_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double reaped_children_cpu_seconds() {
    return bench::rusage_cpu_seconds(RUSAGE_CHILDREN);
}

// Children of this process that have not been reaped yet.
int unreaped_children() {
    int count = 0;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state, ppid;
        if (stat >> pid >> name >> state >> ppid && ppid == self) {
            ++count;
        }
    }
    return count;
}

// Plays the clip `plays` times back to back; the number of frames shown.
long long play(Clip& clip, int plays) {
    long long shown = 0;
    int done = 0;
    QEventLoop loop;
    QObject::connect(&clip, &Clip::frameChanged, &loop, [&shown](int) { ++shown; });
    QObject::connect(&clip, &Clip::finished, &loop, [&] {
        if (++done >= plays) {
            loop.quit();
        } else {
            clip.start();
        }
    });
    QTimer::singleShot(PLAY_BOUND_MS * plays, &loop, &QEventLoop::quit);
    if (!clip.start()) {
        return 0;
    }
    loop.exec();
    return done >= plays ? shown : 0;
}

double frameseq_ms_per_frame = 0;
double webm_ms_per_frame = 0;

void BM_FrameSeqClipPlay(benchmark::State& state) {
    const BenchClip& c = bench_clip();
    double cpu = 0;
    long long frames = 0;
    for (auto _ : state) {
        const double before = process_cpu_seconds();
        {
            FrameSeqClip clip(c.frames);
            const long long shown = play(clip, PLAYS_PER_ITERATION);
            if (shown == 0) {
                state.SkipWithError("the frame sequence did not play");
                return;
            }
            frames += shown;
            clip.close();
        }
        cpu += process_cpu_seconds() - before;
    }
    frameseq_ms_per_frame = 1000.0 * cpu / double(frames);
    state.counters["frames"] = double(frames);
    state.counters["cpu_ms_per_frame"] = frameseq_ms_per_frame;
}
BENCHMARK(BM_FrameSeqClipPlay)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WebMClipPlay(benchmark::State& state) {
    const BenchClip& c = bench_clip();
    double own = 0;
    double child = 0;
    long long frames = 0;
    for (auto _ : state) {
        const double own_before = process_cpu_seconds();
        const double child_before = reaped_children_cpu_seconds();
        {
            WebMClip clip(c.video);
            clip.warm_meta();
            const long long shown = play(clip, PLAYS_PER_ITERATION);
            if (shown == 0) {
                state.SkipWithError("the WebM clip did not play");
                return;
            }
            frames += shown;
            clip.cleanup();
        }
        // The child's time counts once it has been reaped.
        QElapsedTimer wait;
        wait.start();
        while (unreaped_children() > 0 && wait.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        own += process_cpu_seconds() - own_before;
        child += reaped_children_cpu_seconds() - child_before;
    }
    webm_ms_per_frame = 1000.0 * (own + child) / double(frames);
    state.counters["frames"] = double(frames);
    state.counters["ffmpeg_cpu_ms_per_frame"] = 1000.0 * child / double(frames);
    state.counters["process_cpu_ms_per_frame"] = 1000.0 * own / double(frames);
    state.counters["cpu_ms_per_frame"] = webm_ms_per_frame;
}
BENCHMARK(BM_WebMClipPlay)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (frameseq_ms_per_frame > 0 && webm_ms_per_frame > 0) {
        // Target: the frame sequence at least three times cheaper.
        std::printf(
            "CPU per displayed frame: frame sequence %.3f ms, WebM %.3f ms (%.1f× cheaper)\n",
            frameseq_ms_per_frame, webm_ms_per_frame, webm_ms_per_frame / frameseq_ms_per_frame);
    }
    return 0;
}
