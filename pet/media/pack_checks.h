// The checks that decide whether a character pack may be activated and
// whether one of its clip directories may be played, and the activation of
// a pack version.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/media/pack_index.h"

namespace pet::media {

// Encoder description that frame-sequence meta files carry; a clip made by
// another encoder chain is not played.
inline constexpr const char* ENCODER_DESC = "libwebp lossless (bgra straight, unblend-white-v6)";

// "f_" + the 1-based frame number with at least four digits + ".webp".
std::string frame_file_name(long long number);

// `entry` (relative to `root`, or a path under it) with links resolved, when
// it exists and stays inside the resolved `root`. A link that leads out of
// the folder is refused like a missing entry.
std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& root,
                                                    const std::filesystem::path& entry);

// The clip's frame directory with links resolved, when it is a directory
// that stays inside the (resolved) pack directory. A link that leads out of
// the pack is refused like a missing directory.
std::optional<std::filesystem::path> resolve_clip_dir(const std::filesystem::path& pack_dir,
                                                      const ClipEntry& entry);

// Names of the frame files ("f_*.webp") of a directory, sorted; nothing
// when it cannot be listed.
std::optional<std::vector<std::string>> list_frame_files(const std::filesystem::path& dir);

// Gaps that keep the core part of a pack from being complete; empty means
// it can be activated. Judges the index, each core clip's meta.json and the
// names of its frame files; it opens no frame. Never throws.
std::vector<std::string> core_gaps(const std::filesystem::path& pack_dir,
                                   const CharacterIndex& index);

struct Admission {
    bool accepted = false;
    std::string reason;  // empty when accepted
};

// Whether one clip directory may be played for `entry`. When `clip_dir` is
// given, the real size of every frame is also checked against `canvas`.
// Never throws.
Admission admissible(const ClipEntry& entry, const json::Json& meta,
                     const std::vector<std::string>& frame_file_names, const std::string& encoder,
                     double fps, const std::array<int, 2>& canvas,
                     const std::filesystem::path& clip_dir = {});

// Points the character folder's "active.json" at `version_dir` when its
// index is valid and its core part complete. False when refused; a failed
// write throws (AtomicWriteFailed).
bool set_active(const std::filesystem::path& version_dir);

}  // namespace pet::media
