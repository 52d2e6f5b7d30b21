// The kinds of broken clip files a user character can hold, made from one
// good WebM clip: for the tests that make sure such a character neither
// starts decoders without end nor keeps the pet from the built-in one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pet::testing {

enum class BrokenClip {
    Empty,         // zero bytes
    Truncated,     // cut off inside its first frame
    Huge,          // its header claims 10,000 × 10,000 pixels
    LinkToDevice,  // a link to /dev/zero
    LinkToFile,    // a link to /etc/passwd
    LinkToRoot,    // a link to /
    LinkLoop,      // a link to itself
};

std::vector<BrokenClip> every_broken_clip();
std::string broken_clip_name(BrokenClip kind);

// Writes `target` as a broken copy of the good WebM clip `good`.
void write_broken_clip(BrokenClip kind, const std::filesystem::path& good,
                       const std::filesystem::path& target);

}  // namespace pet::testing
