// Filesystem checks for the character scans: any error (no permission, a
// broken link, a vanished entry) counts as "no" instead of throwing. And
// the one reading of a user-typed path that starts with "~".
#pragma once

#include <filesystem>
#include <string>

namespace pet {

bool is_dir(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);

// "~" and "~/…" under $HOME; any other path, or no $HOME, as it is.
std::filesystem::path expand_home(const std::string& path);

}  // namespace pet
