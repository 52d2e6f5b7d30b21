// Builds small character packs on disk for the tests: a version directory
// with "character.json" and one frame directory per clip, each holding a
// meta.json and real lossless WebP frames.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::media::testing {

struct FixtureClip {
    std::string name;
    std::string category;
    int frames = 2;
    std::string part = "core";
};

// The five core categories, one clip each.
std::vector<FixtureClip> core_clips();

// The 64-hex digest a fixture clip is stored under.
std::string fixture_sha(const std::string& clip_name);

// Writes the pack into `version_dir` (created); frames are `canvas` sized.
// Returns the index document written.
json::Json write_pack(const std::filesystem::path& version_dir,
                      const std::vector<FixtureClip>& clips,
                      std::array<int, 2> canvas = {640, 360});

// A transparent lossless WebP of the given size.
std::string webp_bytes(int width, int height);

// Writes text to a file, creating parent folders.
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace pet::media::testing
