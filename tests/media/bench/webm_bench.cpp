// CPU time per decoded frame of a 640×360 transparent WebM (the decoder
// child's time included) and the time from WebMClip::start() to the first
// frame on screen.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include "pet/media/ffmpeg_decoder.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/webm_clip.h"
#include "tests/media/bench/bench_clip.h"

namespace fs = std::filesystem;
using namespace pet::media;

namespace {

constexpr int CLIP_FRAMES = 96;

const fs::path& bench_clip() {
    static const fs::path path = [] {
        const fs::path out =
            fs::temp_directory_path() / ("pet-webm-bench-" + std::to_string(::getpid()) + ".webm");
        bench::make_alpha_disc_webm(FfmpegLocator::instance().ffmpeg(), out, CLIP_FRAMES);
        return out;
    }();
    return path;
}

double cpu_seconds(int who) {
    return bench::rusage_cpu_seconds(who);
}

// The whole clip decoded as fast as the child can: reader-side and child
// CPU per frame.
void BM_DecodeFrames(benchmark::State& state) {
    const fs::path& clip = bench_clip();
    const fs::path ffmpeg = FfmpegLocator::instance().ffmpeg();
    double child_cpu = 0;
    double own_cpu = 0;
    long long frames = 0;
    for (auto _ : state) {
        const double child_before = cpu_seconds(RUSAGE_CHILDREN);
        const double own_before = cpu_seconds(RUSAGE_SELF);
        {
            FfmpegDecoder decoder(ffmpeg, clip, ffmpeg_input_params());
            decoder.read_header({});
            while (auto frame = decoder.next_frame({})) {
                benchmark::DoNotOptimize(frame->constData());
                ++frames;
            }
            decoder.close();
            decoder.process()->wait_for(5.0);
        }
        child_cpu += cpu_seconds(RUSAGE_CHILDREN) - child_before;
        own_cpu += cpu_seconds(RUSAGE_SELF) - own_before;
    }
    state.counters["frames"] = double(frames);
    state.counters["ffmpeg_cpu_ms_per_frame"] = 1000.0 * child_cpu / double(frames);
    state.counters["reader_cpu_ms_per_frame"] = 1000.0 * own_cpu / double(frames);
    state.counters["total_cpu_ms_per_frame"] = 1000.0 * (child_cpu + own_cpu) / double(frames);
}
BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

// start() to the first frameChanged, with the frame count known (a looping
// decoder, as in normal play) and a fresh decoder each time.
void BM_StartToFirstFrame(benchmark::State& state) {
    const fs::path& clip = bench_clip();
    for (auto _ : state) {
        WebMClip player(clip);
        player.warm_meta();
        bool shown = false;
        QObject::connect(&player, &Clip::frameChanged, [&shown](int) { shown = true; });
        QElapsedTimer timer;
        timer.start();
        player.start();
        while (!shown && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        player.cleanup();
    }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove(bench_clip(), ec);
    return 0;
}
