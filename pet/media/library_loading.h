// Finding and loading a character's animation set for the media library:
// its pack index (the asset directory, or the parent of a legacy "videos"
// folder), else a scan of its WebM and GIF files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "pet/media/shared_character_media.h"

namespace pet::media {

// Work that a library of an already loaded character must never repeat;
// diagnostics and tests read them.
struct LibraryCounters {
    long long folder_scans = 0;      // scans of an asset directory for clips
    long long generation_scans = 0;  // scans of a frame-sequence root
    long long source_hashes = 0;     // sources hashed to judge a generation
    long long provision_plans = 0;   // conversion plans made by provisioning runs
    long long clip_conversions = 0;  // conversion children started
};
LibraryCounters library_counters();
void count_folder_scan();
void count_generation_scan();
void count_source_hash();
void count_provision_plan();
void count_clip_conversion();

struct LoadedAnimations {
    NamePaths name_paths;
    FolderMap folder_map;
    FolderFiles folder_files;
    SourcePaths paths;
    std::optional<CharacterIndex> pack_index;
    std::optional<std::filesystem::path> pack_root;
};

// Whether the file's extension is `extension` (".gif") in any letter case.
bool has_extension(const std::filesystem::path& file, const std::string& extension);

// Hands every pending install directory of the character to the installer's
// recovery; a failure is logged with `warning_prefix` and loading goes on.
void recover_pending_installs(const std::string& character_id, const std::string& warning_prefix);

// The pack index and the directory it was found in. Throws
// MissingAssetsError for an invalid index.
std::optional<std::pair<CharacterIndex, std::filesystem::path>> find_pack_index(
    const std::filesystem::path& asset_dir);

// Throws MissingAssetsError when the character has nothing to load. The
// frame-sequence map is not built here.
LoadedAnimations load_animation_set(const std::string& character_id,
                                    const std::filesystem::path& asset_dir);

}  // namespace pet::media
