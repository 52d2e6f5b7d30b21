// CPU per frame of decoding a frame sequence at a pet's usual size (0.72 of
// 640x360): the whole shrunk decode, the first decode of a file (which
// learns where its visible pixels are), a later one (which decodes only
// those), and a later one handed to the decoded-frame cache as the
// prefetch threads do. The frames are the built-in character's, as a run of the program
// from the source tree converts them, or those under PET_BENCH_FRAMES.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pet/media/decoded_frames.h"
#include "pet/media/sequence_frame_decode.h"
#include "pet/media/webp_image.h"

namespace {
namespace fs = std::filesystem;
using namespace pet::media;

constexpr std::size_t MOST_FRAMES = 400;
// 0.72 of 640x360, rounded: the default scale.
const QSize PET_SIZE(461, 259);

const std::vector<fs::path>& frames() {
    static const std::vector<fs::path> found = [] {
        const char* chosen = std::getenv("PET_BENCH_FRAMES");
        const fs::path root =
            chosen ? fs::path(chosen)
                   : fs::path(PET_SOURCE_DIR) / "assets/characters/vurodadu/frameseq";
        std::vector<fs::path> paths;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->path().extension() == ".webp") {
                paths.push_back(it->path());
            }
        }
        std::sort(paths.begin(), paths.end());
        paths.resize(std::min(paths.size(), MOST_FRAMES));
        return paths;
    }();
    return found;
}

template <typename Decode>
void decode_all(benchmark::State& state, Decode decode, bool learn_again) {
    if (frames().empty()) {
        state.SkipWithError(
            "no frame sequence found: run the program once, or set "
            "PET_BENCH_FRAMES");
        return;
    }
    for (auto _ : state) {
        if (learn_again) {
            state.PauseTiming();
            forget_visible_boxes();
            state.ResumeTiming();
        }
        for (const fs::path& path : frames()) {
            benchmark::DoNotOptimize(decode(path));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(frames().size()));
}

void BM_WholeShrunkDecode(benchmark::State& state) {
    decode_all(
        state, [](const fs::path& path) { return decode_webp_file(path, PET_SIZE); }, false);
}

void BM_FirstSequenceDecode(benchmark::State& state) {
    decode_all(
        state, [](const fs::path& path) { return decode_sequence_frame(path, PET_SIZE); }, true);
}

void BM_LaterSequenceDecode(benchmark::State& state) {
    for (const fs::path& path : frames()) {
        decode_sequence_frame(path, PET_SIZE);  // learnt before the timing
    }
    decode_all(
        state, [](const fs::path& path) { return decode_sequence_frame(path, PET_SIZE); }, false);
}

void BM_LaterSequenceDecodeKept(benchmark::State& state) {
    for (const fs::path& path : frames()) {
        decode_sequence_frame(path, PET_SIZE);
    }
    decode_all(
        state,
        [](const fs::path& path) {
            keep_visible_frame(path, PET_SIZE, decode_sequence_frame(path, PET_SIZE));
            return 0;
        },
        false);
}

}  // namespace

BENCHMARK(BM_WholeShrunkDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSequenceDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterSequenceDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterSequenceDecodeKept)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
