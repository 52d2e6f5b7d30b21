// Conversion throughput of a 640×360 clip with a soft alpha edge, in frames
// per second: stage one (the FFmpeg child writing lossless frames) and stage
// two (the un-blend chain and the lossless re-encode); the processor time of
// stage two's encoder at several efforts on the built-in character's frames,
// with the decoding cost and size of what each writes; and the processor
// time of converting the whole built-in character, children included.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <webp/decode.h>
#include <webp/encode.h>

#include <benchmark/benchmark.h>

#include "pet/media/ffmpeg_locator.h"
#include "pet/media/frame_convert.h"
#include "pet/media/frameseq_run.h"
#include "pet/platform/process_cpu_time.h"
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
        std::ifstream in(c.frames / "f_0001.png", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const RgbaImage frame = decode_frame_png(bytes).value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(unblend_v3(frame));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnblendChain)->Unit(benchmark::kMillisecond);

// Frames of the built-in character's idle clip as stage two encodes them:
// after the un-blend chain.
const std::vector<RgbaImage>& builtin_frames() {
    static const std::vector<RgbaImage> frames = [] {
        constexpr std::size_t WANTED = 24;
        Clip& c = clip();
        const fs::path out = c.dir / "builtin-idle";
        fs::create_directories(out);
        const fs::path idle = fs::path(PET_BUILTIN_VIDEOS) / "idle";
        fs::path video;
        for (const fs::directory_entry& entry : fs::directory_iterator(idle)) {
            if (entry.path().extension() == ".webm") {
                video = entry.path();
                break;
            }
        }
        if (video.empty() || !convert_to_frames(c.ffmpeg, video, out).ok()) {
            throw std::runtime_error("the built-in idle clip could not be converted");
        }
        std::vector<RgbaImage> result;
        for (std::size_t i = 1; i <= WANTED; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f_%04zu.png", i);
            std::ifstream in(out / name, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            if (const std::optional<RgbaImage> frame = decode_frame_png(bytes)) {
                result.push_back(unblend_v3(*frame));
            }
        }
        return result;
    }();
    return frames;
}

std::optional<std::string> encode_at(const RgbaImage& frame, int method, float quality) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        return std::nullopt;
    }
    config.lossless = 1;
    config.exact = 1;
    config.method = method;
    config.quality = quality;
    picture.use_argb = 1;
    picture.width = frame.width;
    picture.height = frame.height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    std::optional<std::string> out;
    if (WebPPictureImportRGBA(&picture, frame.pixels.data(), frame.width * 4) &&
        WebPEncode(&config, &picture)) {
        out.emplace(reinterpret_cast<const char*>(writer.mem), writer.size);
    }
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return out;
}

// Arguments: method, quality; method -1 is the product's own setting.
void BM_StageTwoEffort(benchmark::State& state) {
    const std::vector<RgbaImage>& frames = builtin_frames();
    const int method = int(state.range(0));
    const float quality = float(state.range(1));
    double encode_s = 0.0;
    double decode_s = 0.0;
    double bytes = 0.0;
    long long count = 0;
    for (auto _ : state) {
        for (const RgbaImage& frame : frames) {
            const double before = pet::platform::current_thread_cpu_seconds();
            const std::optional<std::string> encoded =
                method < 0 ? encode_frame_webp(frame) : encode_at(frame, method, quality);
            const double encoded_at = pet::platform::current_thread_cpu_seconds();
            const std::optional<RgbaImage> decoded =
                encoded ? decode_frame_webp(*encoded) : std::nullopt;
            decode_s += pet::platform::current_thread_cpu_seconds() - encoded_at;
            encode_s += encoded_at - before;
            if (!decoded || *decoded != frame) {
                state.SkipWithError("not lossless");
                return;
            }
            bytes += double(encoded->size());
            ++count;
        }
    }
    state.counters["encode_ms"] = encode_s * 1000.0 / double(count);
    state.counters["decode_ms"] = decode_s * 1000.0 / double(count);
    state.counters["kb"] = bytes / 1024.0 / double(count);
}
BENCHMARK(BM_StageTwoEffort)
    ->ArgNames({"method", "quality"})
    ->Args({-1, 0})
    ->Args({2, 75})
    ->Args({2, 0})
    ->Args({1, 0})
    ->Args({0, 100})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// One provisioning run over a copy of the built-in character: processor
// seconds of this process and of its children, which is what a busy machine
// has to find for it, and whether everything was converted in the one run.
void BM_BuiltinCharacter(benchmark::State& state) {
    Clip& c = clip();
    const fs::path videos = c.dir / "character" / "videos";
    const fs::path root = c.dir / "character" / "frameseq";
    fs::remove_all(c.dir / "character");
    fs::create_directories(videos.parent_path());
    fs::copy(PET_BUILTIN_VIDEOS, videos, fs::copy_options::recursive);
    ProvisionReport report;
    const double self_before = bench::rusage_cpu_seconds(RUSAGE_SELF);
    const double children_before = bench::rusage_cpu_seconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        ProvisionOptions options;
        options.ffmpeg = c.ffmpeg;
        report = provision_once(videos, root, options);
    }
    state.counters["self_cpu_s"] = bench::rusage_cpu_seconds(RUSAGE_SELF) - self_before;
    state.counters["children_cpu_s"] = bench::rusage_cpu_seconds(RUSAGE_CHILDREN) - children_before;
    state.counters["converted"] = report.converted;
    state.counters["failed"] = report.failed;
    state.counters["deferred"] =
        report.deferred_budget + report.deferred_backoff + report.deferred_disk;
}
BENCHMARK(BM_BuiltinCharacter)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
