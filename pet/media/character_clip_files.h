// Whether a file found in a character's folder can be handed to a player.
//
// A user character is whatever someone put in a folder: empty files, cut-off
// downloads, links to system files or devices, videos far too large to
// decode. Such a file would only start decoders that fail, over and over, so
// it is refused when the character is loaded: it must stay inside the
// character's folder (a link that leads out is refused, as for pack clips),
// be a regular file, and its container must announce a video of a size the
// player takes and hold at least one complete frame. Nothing is decoded:
// only the WebM element headers (or the GIF header) are read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pet::media {

// Why `file` (found under `folder`) cannot be played, or nothing when it can.
std::optional<std::string> clip_file_refusal(const std::filesystem::path& folder,
                                             const std::filesystem::path& file);

}  // namespace pet::media
