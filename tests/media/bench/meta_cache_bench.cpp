// The shared media metadata cache at its full size: loading it (the first
// lookup of a process) and merging one save into it (done under the
// cross-process lock).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "pet/base/json_dialect.h"
#include "pet/media/meta_cache.h"

namespace {
namespace fs = std::filesystem;
using pet::json::Json;

struct FullCacheFile {
    fs::path dir;
    fs::path video;
    fs::path file;

    FullCacheFile() {
        char pattern[] = "/tmp/meta-cache-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        video = dir / "idle.webm";
        std::ofstream(video) << "x";
        file = dir / "meta.json";
        write();
    }
    ~FullCacheFile() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string key(int i) const { return video.string() + "|" + std::to_string(i) + "|1234"; }

    void write() const {
        Json members = Json::object();
        auto& list = static_cast<Json::object_t::Container&>(members.get_ref<Json::object_t&>());
        for (int i = 0; i < static_cast<int>(pet::media::META_FILE_CACHE_MAX_ENTRIES); ++i) {
            list.emplace_back(key(i), Json{{"frames", 100 + i}, {"duration", 4.2}});
        }
        std::ofstream(file, std::ios::binary | std::ios::trunc) << pet::json::dump_compact(members);
    }
};

void BM_LoadFullMetaCache(benchmark::State& state) {
    const FullCacheFile cache_file;
    for (auto _ : state) {
        pet::media::MetaFileCache cache(cache_file.file);
        benchmark::DoNotOptimize(cache.lookup(cache_file.key(7)));
    }
}
BENCHMARK(BM_LoadFullMetaCache)->Unit(benchmark::kMillisecond);

// The dialect's share of the load.
void BM_ParseFullMetaCacheText(benchmark::State& state) {
    const FullCacheFile cache_file;
    std::ifstream in(cache_file.file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        benchmark::DoNotOptimize(pet::json::parse(text));
    }
}
BENCHMARK(BM_ParseFullMetaCacheText)->Unit(benchmark::kMillisecond);

void BM_SaveIntoFullMetaCache(benchmark::State& state) {
    const FullCacheFile cache_file;
    pet::media::MetaFileCache cache(cache_file.file);
    int next = static_cast<int>(pet::media::META_FILE_CACHE_MAX_ENTRIES);
    for (auto _ : state) {
        cache.save_entry(cache_file.key(next++), 24, 1.0);
    }
}
BENCHMARK(BM_SaveIntoFullMetaCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
