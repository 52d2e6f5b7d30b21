// Decoding of frame-sequence frames at a pet's size. A character fills
// only the middle of its frames, and a whole shrunk decode spends most of
// its time filtering the transparent rest: the first decode of a file
// learns where its visible pixels are, and every later one (a clip shown
// again once its frames left the decoded-frame cache) decodes only that
// part. The first decode gives the same pixels as the later ones, so a
// frame looks the same at every pass. Any thread.
#pragma once

#include <cstddef>
#include <filesystem>

#include <QSize>

#include "pet/media/decoded_frames.h"

namespace pet::media {

// Files whose visible box is kept; past it the boxes start over.
inline constexpr std::size_t VISIBLE_BOXES_KEPT = 65536;

// The frame's visible part, decoded straight to its place in the frame of
// `size` (as for decode_webp): the frame cache and a pet keep and draw
// just that, so no whole frame is made or scanned for it. Its image is
// null when the file is missing or not a WebP image.
VisibleFrame decode_sequence_frame(const std::filesystem::path& path, QSize size);

// Boxes known (diagnostics and tests).
std::size_t known_visible_boxes();
// Forgets every box, so the next decode of each file learns it again
// (benchmarks of the first pass).
void forget_visible_boxes();

}  // namespace pet::media
