// The optional sidecar files of a character's asset directory:
// "text_clips.json" (animations whose frames hold writing, never mirrored)
// and "move_strides.json" (ground distance per loop of each move, and how
// that distance is spread over the loop's frames).
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::media {

inline constexpr const char* TEXT_CLIPS_NAME = "text_clips.json";
inline constexpr const char* MOVE_STRIDES_NAME = "move_strides.json";

// Move name → pixels per loop at scale 1.0.
using MoveStrides = std::map<std::string, double>;
// Move name → cumulative loop progress per source frame, 0 … 1.
using MoveCurves = std::map<std::string, std::vector<double>>;

struct MoveSidecar {
    MoveStrides strides;
    MoveCurves curves;
};

// A broken or missing file gives empty data, never an error.
std::set<std::string> no_mirror_from(const json::Json& document);
std::set<std::string> read_no_mirror(const std::filesystem::path& asset_dir);

// One pass over the document yields both maps.
MoveSidecar move_sidecar_from(const json::Json& document);
MoveSidecar read_move_sidecar(const std::filesystem::path& asset_dir);

// At least two numbers, starting at exactly 0 and ending at exactly 1,
// within [0, 1] and never falling.
bool valid_move_curve(const json::Json& value);

}  // namespace pet::media
