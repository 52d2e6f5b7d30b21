#include "pet/media/library_loading.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <system_error>
#include <vector>

#include "pet/base/logging.h"
#include "pet/media/character_clip_files.h"
#include "pet/media/character_roots.h"
#include "pet/media/clip_library.h"
#include "pet/media/install_journal.h"

namespace fs = std::filesystem;

namespace pet::media {

namespace {

std::atomic<long long> folder_scans{0};
std::atomic<long long> generation_scans{0};
std::atomic<long long> source_hashes{0};
std::atomic<long long> provision_plans{0};
std::atomic<long long> clip_conversions{0};

std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Nothing when the directory has no index; an invalid one is no character.
std::optional<CharacterIndex> load_valid_index(const fs::path& directory) {
    try {
        return load_index(directory);
    } catch (const IndexError_& error) {
        throw MissingAssetsError("角色包索引非法（" + (directory / INDEX_NAME).string() +
                                 "）: " + error.what());
    }
}

// Files with `extension` (lower case, any letter case on disk) at any depth,
// sorted by path; links among them too, for the playability check to judge.
std::vector<fs::path> files_with_extension(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(dir, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        const bool candidate = it->is_symlink(type_ec) || it->is_regular_file(type_ec);
        if (candidate && has_extension(it->path(), extension))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.generic_string() < b.generic_string();
    });
    return files;
}

void load_from_index(const CharacterIndex& index, LoadedAnimations& loaded) {
    for (const ClipEntry& clip : index.clips) {
        const auto same = std::find_if(loaded.name_paths.begin(), loaded.name_paths.end(),
                                       [&](const auto& entry) { return entry.first == clip.name; });
        if (same == loaded.name_paths.end())
            loaded.name_paths.emplace_back(clip.name, clip.dir);
        else
            same->second = clip.dir;
        loaded.folder_map[clip.name] = clip.category;
    }
    loaded.folder_files = index.categories();
}

void load_from_scan(const std::string& character_id, const fs::path& asset_dir,
                    LoadedAnimations& loaded) {
    std::error_code ec;
    if (!fs::is_directory(asset_dir, ec))
        throw MissingAssetsError("角色素材目录不存在: " + asset_dir.string() +
                                 "（character_id=" + character_id + "）");
    count_folder_scan();
    std::vector<fs::path> files = files_with_extension(asset_dir, ".webm");
    const std::vector<fs::path> gifs = files_with_extension(asset_dir, ".gif");
    files.insert(files.end(), gifs.begin(), gifs.end());
    // What no player can take never becomes a name: a character left with
    // nothing playable counts as missing, so the pet falls back.
    std::erase_if(files, [&](const fs::path& file) {
        const std::optional<std::string> refusal = clip_file_refusal(asset_dir, file);
        if (refusal)
            log::warning("角色素材文件无法播放，已跳过: " + file.string() + "（" + *refusal + "）");
        return refusal.has_value();
    });
    if (files.empty())
        throw MissingAssetsError("角色素材目录中没有 webm/gif 文件: " + asset_dir.string());
    std::map<std::string, std::size_t> position;
    for (const fs::path& file : files) {
        const std::string name = file.stem().string();
        const fs::path relative = file.lexically_relative(asset_dir);
        const std::string folder = std::distance(relative.begin(), relative.end()) > 1
                                       ? lower_ascii(relative.begin()->string())
                                       : std::string();
        if (const auto seen = position.find(name); seen != position.end()) {
            loaded.name_paths[seen->second].second = relative.generic_string();
        } else {
            position[name] = loaded.name_paths.size();
            loaded.name_paths.emplace_back(name, relative.generic_string());
        }
        loaded.folder_map[name] = folder;
        auto bucket = std::find_if(loaded.folder_files.begin(), loaded.folder_files.end(),
                                   [&](const auto& entry) { return entry.first == folder; });
        if (bucket == loaded.folder_files.end())
            bucket = loaded.folder_files.insert(loaded.folder_files.end(), {folder, {}});
        bucket->second.push_back(name);
    }
    std::vector<std::string> missing;
    for (const auto& [name, relative] : loaded.name_paths) {
        const fs::path path = fs::absolute(asset_dir / fs::path(relative), ec).lexically_normal();
        if (!fs::exists(path, ec))
            missing.push_back(name + ": " + path.string());
        else
            loaded.paths[name] = path;
    }
    if (!missing.empty()) {
        std::string listed;
        for (const std::string& entry : missing)
            listed += (listed.empty() ? "" : ", ") + entry;
        throw MissingAssetsError("缺少素材文件: " + listed);
    }
}

}  // namespace

bool has_extension(const fs::path& file, const std::string& extension) {
    return lower_ascii(file.extension().string()) == extension;
}

LibraryCounters library_counters() {
    return {folder_scans.load(), generation_scans.load(), source_hashes.load(),
            provision_plans.load(), clip_conversions.load()};
}

void count_folder_scan() {
    ++folder_scans;
}

void count_generation_scan() {
    ++generation_scans;
}

void count_source_hash() {
    ++source_hashes;
}

void count_provision_plan() {
    ++provision_plans;
}

void count_clip_conversion() {
    ++clip_conversions;
}

void recover_pending_installs(const std::string& character_id, const std::string& warning_prefix) {
    for (const fs::path& dir : character_pack_pending_dirs(character_id)) {
        try {
            recover_installs(dir);
        } catch (const std::exception& error) {
            log::warning(warning_prefix + dir.string() + " (" + error.what() + ")");
        } catch (...) {
            log::warning(warning_prefix + dir.string());
        }
    }
}

std::optional<std::pair<CharacterIndex, fs::path>> find_pack_index(const fs::path& asset_dir) {
    std::vector<fs::path> candidates{asset_dir};
    // A legacy "<id>/videos" beside "<id>/character.json". Any other parent
    // may be shared by several characters, so it is never searched.
    if (asset_dir.filename() == "videos")
        candidates.push_back(asset_dir.parent_path());
    for (const fs::path& candidate : candidates) {
        if (std::optional<CharacterIndex> index = load_valid_index(candidate))
            return std::make_pair(std::move(*index), candidate);
    }
    return std::nullopt;
}

LoadedAnimations load_animation_set(const std::string& character_id, const fs::path& asset_dir) {
    LoadedAnimations loaded;
    recover_pending_installs(character_id, "首次安装事务收口失败: ");
    std::optional<std::pair<CharacterIndex, fs::path>> pack = find_pack_index(asset_dir);
    if (!pack) {
        load_from_scan(character_id, asset_dir, loaded);
        return loaded;
    }
    auto& [index, pack_root] = *pack;
    int merged = 0;
    try {
        merged = recover_installs(pack_root).merged;
    } catch (...) {
        log::warning("启动期安装事务收口失败（按未收口继续）");
    }
    if (merged > 0) {
        // A file gone meanwhile keeps the first index.
        if (std::optional<CharacterIndex> reread = load_valid_index(pack_root))
            index = std::move(*reread);
    }
    load_from_index(index, loaded);
    loaded.pack_index = std::move(index);
    loaded.pack_root = pack_root;
    return loaded;
}

}  // namespace pet::media
