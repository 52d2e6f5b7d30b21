// Which characters exist and which directory holds a character's
// animations: the verified active pack, a legacy "videos" folder in an
// external root, or the built-in assets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pet::media {

// The version directory that "active.json" of the first external root
// points at, when its index loads and its core part is complete. A broken
// pointer is logged and the next root is tried. A pack is never chosen by
// its version number: only the pointer activates it.
std::optional<std::filesystem::path> character_pack_active(std::string_view id);

// The asset directory to load for `id`; never fails (the built-in WebM
// path when nothing else is found, even if it does not exist).
std::filesystem::path resolve_character_video_dir(std::string_view id);

// The built-in ids, then every external character with playable videos or
// a pack version directory, in root order and path order, without repeats.
std::vector<std::string> list_available_characters();

// Whether `dir` holds, at any depth, a regular file whose name ends with
// one of `extensions` (".webm"). A missing or unreadable tree holds none.
bool contains_file_with_extension(const std::filesystem::path& dir,
                                  const std::vector<std::string>& extensions);

}  // namespace pet::media
