// Where characters live: the built-in asset folders shipped with the
// program, the external roots in the order they are searched, and the pack
// version directories with unfinished installs.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pet::media {

// Built-in WebM and GIF characters.
std::filesystem::path characters_dir();                              // assets/characters
std::filesystem::path character_video_dir(std::string_view id);      // .../<id>/videos
std::filesystem::path characters_gif_dir();                          // assets/characters_gif
std::filesystem::path character_gif_video_dir(std::string_view id);  // .../<id>/videos

// External roots, in search order, whether or not they exist:
// (1) "characters" beside the executable (installed) or in the working
//     directory (build tree); (2) "characters" in the data directory;
// (3) "characters" in the older shared data directory when the data
//     directory has another name.
std::vector<std::filesystem::path> external_character_dirs();

// Root (2): the only place pack installs and downloads write to.
std::filesystem::path user_characters_dir();

// Ordering key of a pack version directory name: the part before the first
// "-", split at ".", each piece an integer (0 when it is not one), padded
// or cut to four numbers.
std::array<long long, 4> pack_version_key(std::string_view directory_name);

// Ascending pack version order: the four numbers, then the full name.
bool pack_version_less(const std::filesystem::path& a, const std::filesystem::path& b);

// Directories of character `id` (the character folder itself and its
// version directories, in every external root) that hold an install
// journal; highest pack version first.
std::vector<std::filesystem::path> character_pack_pending_dirs(std::string_view id);

}  // namespace pet::media
