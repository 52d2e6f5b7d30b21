#include "pet/media/frameseq_location.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>

#include "pet/base/cache_dir.h"
#include "pet/base/logging.h"
#include "pet/base/path_checks.h"
#include "pet/media/shared_character_media.h"

namespace fs = std::filesystem;

namespace pet::media {

namespace {

constexpr const char* FRAMESEQ_DIR = "frameseq";
constexpr int KEY_DIGEST_HEX = 12;

struct Decisions {
    std::mutex lock;
    FolderWriteProbe probe;
    // Resolved character folder -> its root.
    std::map<fs::path, fs::path> roots;
};

Decisions& decisions() {
    static Decisions* state = new Decisions;  // read by workers until the end
    return *state;
}

// "<id>/videos/" and "<id>/./videos" name the folder of "<id>/videos".
fs::path character_folder(const fs::path& asset_dir) {
    fs::path videos = asset_dir.lexically_normal();
    if (!videos.has_filename() && videos.has_parent_path())
        videos = videos.parent_path();
    return videos.parent_path();
}

std::string safe_component(const std::string& name) {
    std::string safe;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        safe += plain ? c : '_';
    }
    // A leading dot would hide it, and "." or ".." would leave the folder.
    while (!safe.empty() && safe.front() == '.')
        safe.erase(safe.begin());
    return safe.empty() ? "character" : safe;
}

// The folder whose writability decides: "frameseq" itself when it is
// there, else the character folder in which it would be made.
fs::path folder_to_probe(const fs::path& asset_dir) {
    const fs::path beside = frameseq_beside(asset_dir);
    return is_dir(beside) ? beside : character_folder(asset_dir);
}

fs::path decide_root(const fs::path& asset_dir, const FolderWriteProbe& probe) {
    const fs::path probed = folder_to_probe(asset_dir);
    if (probe ? probe(probed) : folder_writable(probed))
        return frameseq_beside(asset_dir);
    const fs::path cache = frameseq_cache_root(asset_dir);
    // The cache folder must be this user's own before anything is kept
    // there; otherwise the read-only folder stays the root, and the runs
    // find they cannot write it, as before.
    if (!ensure_private_dir(cache_dir_path())) {
        log::warning("角色目录不可写，用户缓存目录也不可用，帧序列不转换: " + probed.string());
        return frameseq_beside(asset_dir);
    }
    log::info("角色目录不可写，帧序列存放于用户缓存: " + probed.string() + " -> " + cache.string());
    return cache;
}

}  // namespace

fs::path frameseq_beside(const fs::path& asset_dir) {
    return character_folder(asset_dir) / FRAMESEQ_DIR;
}

std::string frameseq_character_key(const fs::path& asset_dir) {
    const fs::path folder = shared_media_dir_key(character_folder(asset_dir));
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(folder.string()),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(KEY_DIGEST_HEX);
    return safe_component(folder.filename().string()) + "-" + digest.toStdString();
}

fs::path frameseq_cache_root(const fs::path& asset_dir) {
    return cache_dir_path() / FRAMESEQ_DIR / frameseq_character_key(asset_dir);
}

fs::path frameseq_root_for(const fs::path& asset_dir) {
    const fs::path folder = shared_media_dir_key(character_folder(asset_dir));
    Decisions& state = decisions();
    FolderWriteProbe probe;
    {
        std::lock_guard guard(state.lock);
        if (const auto found = state.roots.find(folder); found != state.roots.end())
            return found->second;
        probe = state.probe;
    }
    // Decided outside the lock: the probe touches the disk. Two first calls
    // racing both probe, and the first answer stays.
    fs::path root = decide_root(asset_dir, probe);
    std::lock_guard guard(state.lock);
    return state.roots.emplace(folder, std::move(root)).first->second;
}

bool folder_writable(const fs::path& dir) {
    static std::atomic<unsigned> serial{0};
    const fs::path probe = dir / (".frameseq-write-probe-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(serial.fetch_add(1)));
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    if (::unlink(probe.c_str()) != 0)
        log::debug("写入探测文件删除失败: " + probe.string());
    return true;
}

FolderWriteProbe set_folder_write_probe(FolderWriteProbe probe) {
    Decisions& state = decisions();
    std::lock_guard guard(state.lock);
    state.roots.clear();
    return std::exchange(state.probe, std::move(probe));
}

}  // namespace pet::media
