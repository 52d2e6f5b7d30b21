// The per-user cache folder of the program: $XDG_CACHE_HOME (else
// ~/.cache) joined with the data directory name, mode 0700. Caches live
// here rather than in the shared /tmp, where another user could plant a
// file or a link in their place or block them.
#pragma once

#include <filesystem>
#include <optional>

namespace pet {

// The folder's path (not created). Reads the environment each call.
std::filesystem::path cache_dir_path();

// Creates the folder when missing and makes sure it is a real directory
// (not a link) owned by this user with mode 0700 (tightening it when
// looser). Nothing when that cannot be made true.
std::optional<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace pet
