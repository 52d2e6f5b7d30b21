// Keys that identify one version of a media file: a changed file gets a
// new key, so caches never serve stale frames or counts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pet::media {

// "<path>|<modification time in ns>|<size in bytes>"; nothing when the file
// cannot be examined (then its first frame is not shared).
std::optional<std::string> ffr_share_key(const std::filesystem::path& path);

// The share key, or the bare path text when the file cannot be examined.
std::string media_meta_key(const std::filesystem::path& path);

// The source path inside a metadata key: the part before a trailing
// "|digits|digits", else the whole key (paths may contain "|" themselves).
std::string meta_key_source_path(const std::string& key);

}  // namespace pet::media
