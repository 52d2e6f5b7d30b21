#include "pet/media/pack_checks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>

#include <QString>

#include "pet/base/json_state_files.h"
#include "pet/base/json_text.h"
#include "pet/base/logging.h"
#include "pet/media/webp_image.h"

namespace pet::media {
namespace fs = std::filesystem;
using json::Json;

namespace {

constexpr double FPS_TOLERANCE = 0.01;

constexpr std::size_t META_CAP_BYTES = 1024 * 1024;

std::optional<Json> read_meta_object(const fs::path& clip_dir) {
    JsonDictRead meta = read_json_object(clip_dir / "meta.json", META_CAP_BYTES);
    return meta.ok() ? std::move(meta.data) : std::nullopt;
}

const Json& member_or_null(const Json& object, const char* key) {
    static const Json null_value;
    if (!object.is_object()) {
        return null_value;
    }
    const auto found = object.find(key);
    return found == object.end() ? null_value : *found;
}

std::optional<long long> strict_integer(const Json& value) {
    if (value.is_number_integer()) {  // never true for booleans
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(LLONG_MAX)) {
            return std::nullopt;
        }
        return value.get<long long>();
    }
    return std::nullopt;
}

std::optional<double> strict_number(const Json& value) {
    if (value.is_number() && !value.is_boolean()) {
        return value.get<double>();
    }
    return std::nullopt;
}

// Integer reading of a canvas element: integers, finite floats (cut toward
// zero) and integer text.
std::optional<long long> loose_integer(const Json& value) {
    if (auto integer = strict_integer(value)) {
        return integer;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::fabs(number) < 9.0e18) {
            return static_cast<long long>(number);
        }
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const long long number =
            QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) {
            return number;
        }
    }
    return std::nullopt;
}

std::vector<std::string> expected_frames(long long count) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(std::max(0LL, count)));
    for (long long i = 1; i <= count; ++i) {
        names.push_back(frame_file_name(i));
    }
    // Sorted like the listing, so that packs beyond 9999 frames compare
    // correctly ("f_10000" sorts before "f_1001").
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> only_frame_names(const std::vector<std::string>& names) {
    std::vector<std::string> frames;
    for (const std::string& name : names) {
        if (name.rfind("f_", 0) == 0 && name.size() >= 7 &&
            name.compare(name.size() - 5, 5, ".webp") == 0) {
            frames.push_back(name);
        }
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

std::string canvas_text(const std::array<int, 2>& canvas) {
    return "[" + std::to_string(canvas[0]) + ", " + std::to_string(canvas[1]) + "]";
}

// The first frame whose real pixel size is not the declared canvas.
std::optional<std::string> frame_size_problem(const fs::path& clip_dir,
                                              const std::vector<std::string>& frames,
                                              const std::array<int, 2>& canvas) {
    for (const std::string& name : frames) {
        const auto size = webp_file_size(clip_dir / name);
        if (!size) {
            return "帧文件不是可读的 WebP: " + name;
        }
        if (size->width() != canvas[0] || size->height() != canvas[1]) {
            return "帧尺寸与画布不符: " + name + " 为 " + std::to_string(size->width()) + "x" +
                   std::to_string(size->height()) + "，期望 " + canvas_text(canvas);
        }
    }
    return std::nullopt;
}

bool core_clip_complete(const fs::path& pack_dir, const CharacterIndex& index,
                        const ClipEntry& clip) {
    const auto dir = resolve_clip_dir(pack_dir, clip);
    if (!dir) {
        return false;
    }
    const auto meta = read_meta_object(*dir);
    if (!meta) {
        return false;
    }
    const Json& sha = member_or_null(*meta, "content_sha");
    if (!sha.is_string() || sha.get<std::string>() != clip.content_sha) {
        return false;
    }
    if (json_as_text(member_or_null(*meta, "encoder")) != ENCODER_DESC) {
        return false;
    }
    const auto fps = strict_number(member_or_null(*meta, "fps"));
    if (!fps || !std::isfinite(*fps) || std::fabs(*fps - index.fps) > FPS_TOLERANCE) {
        return false;
    }
    const auto frames = strict_integer(member_or_null(*meta, "frames"));
    if (!frames || *frames <= 0 || *frames != clip.frames) {
        return false;
    }
    // Names only: whether each frame decodes to the canvas is the player's
    // admission check, not something activating a pack reads every frame for.
    const auto listed = list_frame_files(*dir);
    return listed && *listed == expected_frames(clip.frames);
}

}  // namespace

std::string frame_file_name(long long number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "f_%04lld.webp", number);
    return buffer;
}

std::optional<fs::path> resolve_inside(const fs::path& root, const fs::path& entry) {
    std::error_code ec;
    const fs::path resolved_root = fs::canonical(root, ec);
    if (ec) {
        return std::nullopt;
    }
    const fs::path resolved = fs::canonical(root / entry, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto relative = resolved.lexically_relative(resolved_root);
    if (relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return resolved;
}

std::optional<fs::path> resolve_clip_dir(const fs::path& pack_dir, const ClipEntry& entry) {
    std::optional<fs::path> dir = resolve_inside(pack_dir, entry.dir);
    std::error_code ec;
    if (!dir || !fs::is_directory(*dir, ec)) {
        return std::nullopt;
    }
    return dir;
}

std::optional<std::vector<std::string>> list_frame_files(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code file_ec;
        if (it->is_regular_file(file_ec)) {
            names.push_back(it->path().filename().string());
        }
    }
    if (ec) {
        return std::nullopt;
    }
    return only_frame_names(names);
}

std::vector<std::string> core_gaps(const fs::path& pack_dir, const CharacterIndex& index) {
    std::vector<std::string> gaps;
    std::vector<const ClipEntry*> core;
    for (const ClipEntry& clip : index.clips) {
        if (clip.part == "core") {
            core.push_back(&clip);
        }
    }
    if (core.empty()) {
        return {"（无 core 段）"};
    }
    for (const char* category : CORE_REQUIRED_CATEGORIES) {
        const bool present = std::any_of(core.begin(), core.end(), [&](const ClipEntry* clip) {
            return clip->category == category;
        });
        if (!present) {
            gaps.push_back(std::string("（缺 ") + category + " 类动作）");
        }
    }
    std::set<std::string> named;
    for (const ClipEntry* clip : core) {
        bool complete = false;
        try {
            complete = core_clip_complete(pack_dir, index, *clip);
        } catch (const std::exception&) {
        }
        if (!complete && named.insert(clip->name).second) {
            gaps.push_back(clip->name);
        }
    }
    return gaps;
}

Admission admissible(const ClipEntry& entry, const Json& meta,
                     const std::vector<std::string>& frame_file_names, const std::string& encoder,
                     double fps, const std::array<int, 2>& canvas, const fs::path& clip_dir) {
    const auto refuse = [](std::string reason) { return Admission{false, std::move(reason)}; };
    try {
        if (!meta.is_object()) {
            return refuse("meta 不是对象");
        }
        const Json& meta_frames = member_or_null(meta, "frames");
        const auto frames = strict_integer(meta_frames);
        if (!frames) {
            return refuse("meta.frames 不是整数: " + printed(meta_frames));
        }
        if (*frames != entry.frames) {
            return refuse("帧数不符: meta=" + std::to_string(*frames) +
                          " 索引=" + std::to_string(entry.frames));
        }
        const std::string found_encoder = json_as_text(member_or_null(meta, "encoder"));
        if (found_encoder != encoder) {
            return refuse("编码档不符: " + printed_text(found_encoder) +
                          " != " + printed_text(encoder));
        }
        const Json& meta_fps = member_or_null(meta, "fps");
        const auto found_fps = strict_number(meta_fps);
        if (!found_fps) {
            return refuse("meta.fps 非法: " + printed(meta_fps));
        }
        if (!std::isfinite(*found_fps) || *found_fps <= 0) {
            return refuse("meta.fps 必须是有限正数: " + printed(meta_fps));
        }
        if (std::fabs(*found_fps - fps) > FPS_TOLERANCE) {
            return refuse("帧率不符: " + printed(meta_fps) + " != " + double_text(fps));
        }
        const Json* size = &member_or_null(meta, "canvas");
        if (size->is_null() || (size->is_array() && size->empty())) {
            size = &member_or_null(meta, "size");
        }
        if (!size->is_null() && !(size->is_array() && size->empty())) {
            std::optional<long long> w;
            std::optional<long long> h;
            if (size->is_array() && size->size() >= 2) {
                w = loose_integer((*size)[0]);
                h = loose_integer((*size)[1]);
            }
            if (!w || !h) {
                return refuse("meta 画布字段非法: " + printed(*size));
            }
            if (*w != canvas[0] || *h != canvas[1]) {
                return refuse("画布不符: (" + std::to_string(*w) + ", " + std::to_string(*h) +
                              ") != " + canvas_text(canvas));
            }
        }
        const std::string sha = json_as_text(member_or_null(meta, "content_sha"));
        if (sha.empty()) {
            return refuse("meta 缺内容摘要（无法确认磁盘帧与索引一致）");
        }
        if (QString::fromStdString(sha).toLower().toStdString() != entry.content_sha) {
            return refuse("内容摘要与索引不符");
        }
        const std::vector<std::string> names = only_frame_names(frame_file_names);
        if (names != expected_frames(entry.frames)) {
            const long long k = static_cast<long long>(names.size());
            return refuse("帧文件不连续或不完整（期望 " + std::to_string(entry.frames) +
                          " 个，实有 " + std::to_string(k) + "，差 " +
                          std::to_string(entry.frames - k) + "）");
        }
        if (!clip_dir.empty()) {
            if (auto problem = frame_size_problem(clip_dir, names, canvas)) {
                return refuse(*problem);
            }
        }
        return Admission{true, ""};
    } catch (const std::exception& error) {
        return refuse(error.what());
    }
}

bool set_active(const fs::path& version_dir) {
    fs::path dir = version_dir.lexically_normal();
    if (dir.filename().empty()) {
        dir = dir.parent_path();
    }
    std::optional<CharacterIndex> index;
    try {
        index = load_index(dir);
    } catch (const IndexError_&) {
        return false;
    }
    if (!index) {
        return false;
    }
    if (!core_gaps(dir, *index).empty()) {
        log::warning("拒绝激活 core 不闭环的版本: " + dir.string());
        return false;
    }
    Json pointer = Json::object();
    pointer["use"] = dir.filename().string();
    atomic_write_json(dir.parent_path() / ACTIVE_NAME, pointer);
    return true;
}

}  // namespace pet::media
