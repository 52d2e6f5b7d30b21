// The optional character manifest "manifest.json" (display name, body box,
// pool hints) and the geometry derived from it.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::media {

// "manifest.json" in the asset directory, else in its parent. A value that
// is not an object moves on to the next candidate; a read or parse failure
// ends the search with nothing. Without `asset_dir` the character's asset
// directory is resolved first.
std::optional<json::Json> load_character_manifest(
    std::string_view id, const std::optional<std::filesystem::path>& asset_dir = std::nullopt);

// The manifest's trimmed `name`, or the id when it is blank or missing.
std::string character_display_name(std::string_view id);

// Frame size of a pack found directly in `root` (its index's canvas), or
// 640×360 for every other root. Cached per root for the process.
std::array<int, 2> pack_canvas(const std::filesystem::path& root);

struct BodyBox {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool operator==(const BodyBox&) const = default;
};

// The manifest's `body_box` (given in pack pixels) in logical 640×360
// canvas coordinates, or nothing when missing or invalid. Hot paths pass
// the playing library's geometry root; cached per (root, canvas).
std::optional<BodyBox> character_body_box(
    std::string_view id, const std::optional<std::filesystem::path>& asset_dir = std::nullopt);

// The conversion itself: `values` in pack pixels of a `canvas` pack.
std::optional<BodyBox> body_box_from_manifest(const json::Json& body_box,
                                              const std::array<int, 2>& canvas);

}  // namespace pet::media
