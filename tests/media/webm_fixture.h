// Small WebM files made with the real ffmpeg for the clip tests: a
// transparent canvas with an opaque red box in the middle, 24 fps, VP9 with
// alpha.
#pragma once

#include <filesystem>
#include <string>

namespace pet::media::testing {

// Makes `dir / name` with `frames` frames unless it exists already.
std::filesystem::path make_clip(const std::filesystem::path& dir, const std::string& name,
                                int frames, const std::string& size = "640x360");

// One folder per test process for these files, in the system temporary
// folder (TMPDIR when set), so that later tests reuse what earlier ones
// encoded; removed when the process exits. The process's metadata cache
// file lives there too.
std::filesystem::path clip_dir();

}  // namespace pet::media::testing
