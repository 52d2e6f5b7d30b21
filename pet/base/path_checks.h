// Filesystem checks for the character scans: any error (no permission, a
// broken link, a vanished entry) counts as "no" instead of throwing.
#pragma once

#include <filesystem>

namespace pet {

bool is_dir(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);

}  // namespace pet
