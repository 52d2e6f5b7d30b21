// Where a character's frame sequences live. Beside its videos ("frameseq"
// in the character folder) when that folder can be written; else, for an
// installed program whose assets are read-only, in the per-user cache:
// <cache>/frameseq/<character key>, with the same layout, adoption rules,
// generations and backoff files.
//
// Writability is decided once per character folder and process by a real
// write (a file made and removed), since permission bits say nothing of a
// read-only mount, an ACL or a root user.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace pet::media {

// The folder "frameseq" beside the asset directory.
std::filesystem::path frameseq_beside(const std::filesystem::path& asset_dir);

// The per-user cache root of the character whose videos are `asset_dir`
// (not created).
std::filesystem::path frameseq_cache_root(const std::filesystem::path& asset_dir);

// One path component naming the character folder of `asset_dir`: its name
// made safe, and a digest of its resolved path, so that two characters
// of the same name in different places never share a cache.
std::string frameseq_character_key(const std::filesystem::path& asset_dir);

// The root the library reads and the provisioning writes: beside the videos
// or in the cache, decided on the first call for the character folder.
std::filesystem::path frameseq_root_for(const std::filesystem::path& asset_dir);

// True when a new file can be made in `dir` now (it is removed at once).
bool folder_writable(const std::filesystem::path& dir);

// Replaces the write test (tests stand in a folder that even root cannot
// write); an empty one restores the real test. Decisions made so far are
// forgotten. Returns the previous one.
using FolderWriteProbe = std::function<bool(const std::filesystem::path& dir)>;
FolderWriteProbe set_folder_write_probe(FolderWriteProbe probe);

}  // namespace pet::media
