// The watcher's change test: a 64-bit difference hash of a window's crop,
// compared by the number of differing bits. Hashes are only ever compared
// with hashes made by this program.
#pragma once

#include <QImage>

#include <cstdint>

namespace pet::proactive {

// Grey by the BT.601 luma weights, brought down to 9 x 8 by nearest
// neighbours (column i sampled at floor((i + 0.5) * W / 9), row j at
// floor((j + 0.5) * H / 8)); row by row, bit set when a pixel is brighter
// than its right neighbour, the first comparison in the top bit. An empty
// image hashes to 0.
std::uint64_t image_dhash(const QImage& image);

int hamming_distance(std::uint64_t a, std::uint64_t b);

}  // namespace pet::proactive
