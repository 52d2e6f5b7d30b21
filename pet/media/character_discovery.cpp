#include "pet/media/character_discovery.h"

#include <algorithm>

#include "pet/base/json_state_files.h"
#include "pet/base/json_text.h"
#include "pet/base/logging.h"
#include "pet/base/path_checks.h"
#include "pet/media/catalogue.h"
#include "pet/media/character_roots.h"
#include "pet/media/pack_checks.h"
#include "pet/media/pack_index.h"

namespace pet::media {
namespace fs = std::filesystem;

namespace {

bool valid_use(const json::Json& use) {
    if (!use.is_string()) {
        return false;
    }
    const std::string name = use.get<std::string>();
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

std::optional<fs::path> active_in_root(const fs::path& root, std::string_view id) {
    const fs::path folder = root / fs::path(std::string(id));
    const fs::path pointer = folder / ACTIVE_NAME;
    if (!is_file(pointer)) {
        return std::nullopt;
    }
    const JsonDictRead read = read_json_dict(pointer);
    if (read.status != JsonReadStatus::Ok && read.status != JsonReadStatus::NotObject) {
        log::warning("活动包指针不可读: " + pointer.string());
        return std::nullopt;
    }
    // A document that is not an object has no "use".
    json::Json use;
    if (read.ok() && read.data && read.data->contains("use")) {
        use = (*read.data)["use"];
    }
    if (!valid_use(use)) {
        log::warning("活动包指针内容非法: " + printed(use));
        return std::nullopt;
    }
    const fs::path target = folder / use.get<std::string>();
    if (!is_file(target / INDEX_NAME)) {
        log::warning("活动包指向的目录不存在或没有索引: " + target.string());
        return std::nullopt;
    }
    bool complete = false;
    try {
        const auto index = load_index(target);
        complete = index && core_gaps(target, *index).empty();
    } catch (const std::exception&) {
        complete = false;
    }
    if (!complete) {
        log::warning("活动包不通过 core 闭包复核: " + target.string());
        return std::nullopt;
    }
    return target;
}

bool holds_pack_version(const fs::path& character_folder) {
    std::error_code ec;
    fs::directory_iterator it(character_folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (is_dir(it->path()) && is_file(it->path() / INDEX_NAME)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool contains_file_with_extension(const fs::path& dir, const std::vector<std::string>& extensions) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code file_ec;
        if (!it->is_regular_file(file_ec)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        for (const std::string& extension : extensions) {
            if (name.size() > extension.size() &&
                name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
                return true;
            }
        }
    }
    return false;
}

std::optional<fs::path> character_pack_active(std::string_view id) {
    for (const fs::path& root : external_character_dirs()) {
        if (auto target = active_in_root(root, id)) {
            return target;
        }
    }
    return std::nullopt;
}

fs::path resolve_character_video_dir(std::string_view id) {
    try {
        if (auto active = character_pack_active(id)) {
            return *active;
        }
        for (const fs::path& root : external_character_dirs()) {
            const fs::path videos = root / fs::path(std::string(id)) / "videos";
            if (is_dir(videos)) {
                return videos;
            }
        }
        const fs::path builtin = character_video_dir(id);
        if (is_dir(builtin) && contains_file_with_extension(builtin, {".webm"})) {
            return builtin;
        }
        const fs::path gif = character_gif_video_dir(id);
        if (is_dir(gif) && contains_file_with_extension(gif, {".gif"})) {
            return gif;
        }
    } catch (const std::exception& error) {
        log::warning(std::string("角色素材目录解析失败: ") + error.what());
    }
    return character_video_dir(id);
}

std::vector<std::string> list_available_characters() {
    std::vector<std::string> ids(CHARACTERS.begin(), CHARACTERS.end());
    for (const fs::path& root : external_character_dirs()) {
        if (!is_dir(root)) {
            continue;
        }
        std::vector<fs::path> entries;
        std::error_code ec;
        fs::directory_iterator it(root, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            entries.push_back(it->path());
        }
        if (ec) {
            continue;
        }
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) {
            if (!is_dir(entry)) {
                continue;
            }
            const bool playable =
                contains_file_with_extension(entry / "videos", {".webm", ".gif"}) ||
                holds_pack_version(entry);
            const std::string name = entry.filename().string();
            if (playable && std::find(ids.begin(), ids.end(), name) == ids.end()) {
                ids.push_back(name);
            }
        }
    }
    return ids;
}

}  // namespace pet::media
