#include "pet/media/character_manifest.h"

#include <cmath>
#include <map>
#include <mutex>

#include <QString>

#include "pet/base/json_state_files.h"
#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"
#include "pet/media/catalogue.h"
#include "pet/media/character_discovery.h"
#include "pet/media/pack_index.h"

namespace pet::media {
namespace fs = std::filesystem;

namespace {

// Release directories are immutable, so the path identifies the content and
// these caches never need invalidating while the program runs.
struct GeometryCaches {
    std::mutex lock;
    std::map<std::string, std::array<int, 2>> canvases;
    std::map<std::pair<std::string, std::array<int, 2>>, std::optional<BodyBox>> boxes;
};

GeometryCaches& caches() {
    static GeometryCaches instance;
    return instance;
}

// Numbers and numeric text; nothing for anything else or a non-finite value.
std::optional<double> box_number(const json::Json& value) {
    double number = 0.0;
    if (value.is_number() && !value.is_boolean()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        number = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

std::optional<int> nearest_int(double value) {
    const double rounded = std::nearbyint(value);  // halves to even
    if (std::fabs(rounded) > 1.0e9) {
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

fs::path asset_root(std::string_view id, const std::optional<fs::path>& asset_dir) {
    return asset_dir ? *asset_dir : resolve_character_video_dir(id);
}

}  // namespace

std::optional<json::Json> load_character_manifest(std::string_view id,
                                                  const std::optional<fs::path>& asset_dir) {
    const fs::path root = asset_root(id, asset_dir);
    for (const fs::path& candidate :
         {root / "manifest.json", root.parent_path() / "manifest.json"}) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) {
            continue;
        }
        const JsonDictRead read = read_json_dict(candidate);
        if (read.ok() && read.data) {
            return read.data;
        }
        if (read.status != JsonReadStatus::NotObject) {
            return std::nullopt;  // a read or parse failure ends the search
        }
    }
    return std::nullopt;
}

std::string character_display_name(std::string_view id) {
    if (const auto manifest = load_character_manifest(id)) {
        if (manifest->contains("name")) {
            const std::string name = text::trimmed(json_as_text((*manifest)["name"]));
            if (!name.empty()) {
                return name;
            }
        }
    }
    return std::string(id);
}

std::array<int, 2> pack_canvas(const fs::path& root) {
    const std::string key = root.string();
    {
        std::lock_guard guard(caches().lock);
        const auto found = caches().canvases.find(key);
        if (found != caches().canvases.end()) {
            return found->second;
        }
    }
    std::array<int, 2> canvas{CANVAS_W, CANVAS_H};
    try {
        if (const auto index = load_index(root)) {
            canvas = index->canvas;
        }
    } catch (const std::exception&) {
        // An index that cannot be loaded counts as none.
    }
    std::lock_guard guard(caches().lock);
    caches().canvases.emplace(key, canvas);
    return canvas;
}

std::optional<BodyBox> body_box_from_manifest(const json::Json& body_box,
                                              const std::array<int, 2>& canvas) {
    if (!body_box.is_array() || body_box.size() != 4) {
        return std::nullopt;
    }
    std::array<double, 4> v{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto number = box_number(body_box[i]);
        if (!number) {
            return std::nullopt;
        }
        v[i] = *number;
    }
    const auto [w, h] = canvas;
    if (w == CANVAS_W && h == CANVAS_H) {
        const auto x1 = nearest_int(v[0]);
        const auto y1 = nearest_int(v[1]);
        const auto x2 = nearest_int(v[2]);
        const auto y2 = nearest_int(v[3]);
        if (!x1 || !y1 || !x2 || !y2) {
            return std::nullopt;
        }
        if (0 <= *x1 && *x1 < *x2 && *x2 <= CANVAS_W && 0 <= *y1 && *y1 < *y2 && *y2 <= CANVAS_H) {
            return BodyBox{*x1, *y1, *x2, *y2};
        }
        return std::nullopt;
    }
    // A high-resolution pack: validate against its own canvas, then scale
    // to the logical canvas, so legal boxes of big packs stay valid.
    if (w <= 0 || h <= 0 || !(0 <= v[0] && v[0] < v[2] && v[2] <= w) ||
        !(0 <= v[1] && v[1] < v[3] && v[3] <= h)) {
        return std::nullopt;
    }
    const double sx = static_cast<double>(CANVAS_W) / w;
    const double sy = static_cast<double>(CANVAS_H) / h;
    const auto x1 = nearest_int(v[0] * sx);
    const auto y1 = nearest_int(v[1] * sy);
    const auto x2 = nearest_int(v[2] * sx);
    const auto y2 = nearest_int(v[3] * sy);
    if (!x1 || !y1 || !x2 || !y2 || !(*x2 > *x1) || !(*y2 > *y1)) {
        return std::nullopt;
    }
    return BodyBox{*x1, *y1, *x2, *y2};
}

std::optional<BodyBox> character_body_box(std::string_view id,
                                          const std::optional<fs::path>& asset_dir) {
    const fs::path root = asset_root(id, asset_dir);
    const std::array<int, 2> canvas = pack_canvas(root);
    const auto key = std::make_pair(root.string(), canvas);
    {
        std::lock_guard guard(caches().lock);
        const auto found = caches().boxes.find(key);
        if (found != caches().boxes.end()) {
            return found->second;
        }
    }
    std::optional<BodyBox> box;
    if (const auto manifest = load_character_manifest(id, root)) {
        if (manifest->contains("body_box")) {
            box = body_box_from_manifest((*manifest)["body_box"], canvas);
        }
    }
    std::lock_guard guard(caches().lock);
    caches().boxes.emplace(key, box);
    return box;
}

}  // namespace pet::media
