#include "pet/media/frameseq_adoption.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "pet/base/file_lock.h"
#include "pet/base/logging.h"
#include "pet/media/frameseq_backoff.h"
#include "pet/media/frameseq_store.h"
#include "pet/media/library_loading.h"
#include "pet/media/pack_checks.h"

namespace fs = std::filesystem;

namespace pet::media {

namespace {

constexpr const char* BAD_GENERATION_ERROR = "帧序列代际含无法解码的帧";

std::mutex& bad_lock() {
    static std::mutex lock;
    return lock;
}

std::set<fs::path>& noted_bad() {
    static std::set<fs::path> dirs;
    return dirs;
}

bool stop_asked(const std::function<bool()>& cancel) {
    return cancel && cancel();
}

}  // namespace

AdoptedDirs adopt_source_generations(const SourcePaths& sources, const fs::path& videos_dir,
                                     const fs::path& root, const std::function<bool()>& cancel) {
    AdoptedDirs adopted;
    count_generation_scan();
    const GenerationMap generations = scan_generations(root);
    if (generations.empty())
        return adopted;
    const std::set<fs::path> recorded_bad = bad_generations_in_backoff(root);
    for (const auto& [name, video] : sources) {
        if (stop_asked(cancel))
            break;
        const auto found = generations.find(clip_base_dir(video, videos_dir, root));
        if (found == generations.end() || found->second.empty())
            continue;
        count_source_hash();
        const std::optional<fs::path> current = current_generation(video, videos_dir, root);
        if (!current)
            continue;
        const fs::path key = generation_key_path(*current);
        if (recorded_bad.count(key) != 0 || generation_noted_bad(key))
            continue;
        adopted[name] = *current;
    }
    return adopted;
}

AdoptedDirs adopt_pack_clips(const CharacterIndex& index, const fs::path& pack_root,
                             const AdoptedDirs& adopted) {
    AdoptedDirs admitted;
    for (const ClipEntry& clip : index.clips) {
        if (adopted.count(clip.name) != 0 || admitted.count(clip.name) != 0)
            continue;
        const std::optional<fs::path> dir = resolve_clip_dir(pack_root, clip);
        if (!dir)
            continue;
        const std::optional<json::Json> meta = read_meta(*dir);
        const std::vector<std::string> frames =
            list_frame_files(*dir).value_or(std::vector<std::string>{});
        const Admission admission = admissible(clip, meta.value_or(json::Json()), frames,
                                               ENCODER_DESC, index.fps, index.canvas);
        if (!admission.accepted) {
            log::warning("角色包 clip 未通过采纳闸门: " + clip.name + " (" + admission.reason +
                         ")");
            continue;
        }
        const fs::path chosen = (pack_root / fs::path(clip.dir)).lexically_normal();
        if (generation_noted_bad(generation_key_path(chosen)))
            continue;
        admitted[clip.name] = chosen;
    }
    return admitted;
}

void note_bad_generation(const fs::path& generation) {
    std::lock_guard guard(bad_lock());
    noted_bad().insert(generation_key_path(generation));
}

bool generation_noted_bad(const fs::path& generation) {
    std::lock_guard guard(bad_lock());
    return noted_bad().count(generation_key_path(generation)) != 0;
}

std::set<fs::path> bad_generations_in_backoff(const fs::path& root) {
    return bad_generations_of(read_backoff(root), root);
}

bool record_bad_generation(const fs::path& video, const fs::path& videos_dir, const fs::path& root,
                           const fs::path& generation, double wait_s,
                           const std::function<bool()>& cancel) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, wait_s));
    // Short attempts, so that a stop is seen while a conversion run keeps
    // the lock for minutes.
    FileLock lock = FileLock::try_once(root / LOCK_NAME);
    while (!lock.held()) {
        if (stop_asked(cancel) || std::chrono::steady_clock::now() >= deadline)
            return false;
        lock = FileLock::acquire(root / LOCK_NAME, 0.25, 0.05);
    }
    BackoffTable table = read_backoff(root);
    // Counted as a failed conversion, so the rebuild waits for the backoff.
    note_bad_generation(table, backoff_key(video, videos_dir, root), generation, root,
                        BAD_GENERATION_ERROR);
    return write_backoff(root, table);
}

}  // namespace pet::media
