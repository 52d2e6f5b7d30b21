// Conversion throughput of a 640×360 clip with a soft alpha edge, in frames
// per second: stage one (the FFmpeg child writing lossless frames) and stage
// two (the un-blend chain and the lossless re-encode).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "pet/media/ffmpeg_locator.h"
#include "pet/media/frame_convert.h"
#include "pet/platform/process_spawner.h"
#include "tests/media/bench/bench_clip.h"

namespace {
namespace fs = std::filesystem;
using namespace pet::media;

constexpr int CLIP_FRAMES = 48;

struct Clip {
    fs::path dir;
    fs::path ffmpeg;
    fs::path video;
    fs::path frames;  // stage one's output, the input of stage two

    Clip() {
        char pattern[] = "/tmp/frame-convert-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        ffmpeg = find_executable("ffmpeg", FFMPEG_ENV).path.value_or("");
        video = dir / "clip.webm";
        // An opaque disc fading out over 32 px: stage two has a real fringe.
        const auto child = pet::platform::spawn_process(
            {ffmpeg.string(),
             "-nostdin",
             "-v",
             "error",
             "-y",
             "-f",
             "lavfi",
             "-i",
             "color=c=black:s=640x360:r=24,format=rgba,geq=r='230':g='150':b='90':"
             "a='clip((120-hypot(X-W/2,Y-H/2))*8,0,255)'",
             "-frames:v",
             std::to_string(CLIP_FRAMES),
             "-c:v",
             "libvpx-vp9",
             "-pix_fmt",
             "yuva420p",
             "-deadline",
             "realtime",
             "-cpu-used",
             "8",
             video.string()},
            {false, false});
        if (child->wait_for(120.0).value_or(1) != 0) {
            throw std::runtime_error("ffmpeg could not make the clip");
        }
        frames = dir / "frames";
        fs::create_directories(frames);
        if (!convert_to_frames(ffmpeg, video, frames).ok()) {
            throw std::runtime_error("stage one failed");
        }
    }
    ~Clip() { fs::remove_all(dir); }
};

Clip& clip() {
    static Clip instance;
    return instance;
}

void BM_StageOne(benchmark::State& state) {
    Clip& c = clip();
    const fs::path out = c.dir / "stage-one";
    const double children_before = bench::rusage_cpu_seconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        if (!convert_to_frames(c.ffmpeg, c.video, out).ok()) {
            state.SkipWithError("stage one failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * CLIP_FRAMES);
    // The FFmpeg child's processor time per clip: the cost a busy machine
    // has to find, whatever the clock says.
    state.counters["child_cpu_s"] =
        (bench::rusage_cpu_seconds(RUSAGE_CHILDREN) - children_before) / double(state.iterations());
}
BENCHMARK(BM_StageOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_StageTwo(benchmark::State& state) {
    Clip& c = clip();
    const fs::path work = c.dir / "stage-two";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(work);
        fs::copy(c.frames, work);
        state.ResumeTiming();
        const UnblendOutcome outcome = unblend_frames_in_place(work);
        if (outcome.reencoded != CLIP_FRAMES) {
            state.SkipWithError("stage two skipped frames");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * CLIP_FRAMES);
}
BENCHMARK(BM_StageTwo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The chain alone on one decoded frame, without the codec.
void BM_UnblendChain(benchmark::State& state) {
    Clip& c = clip();
    std::string bytes;
    {
        std::ifstream in(c.frames / "f_0001.webp", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const RgbaImage frame = decode_frame_webp(bytes).value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(unblend_v3(frame));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnblendChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
