// The white un-blend chain of converted frames. The artwork was cut out on
// white, so a semi-transparent pixel stores colour × a / 255 + 255 ×
// (255 − a) / 255. The chain divides the white back out, darkens the bright
// fringe left beside opaque artwork, shrinks the alpha by one pixel and
// clears the near-invisible alpha-1 floor over the background.
//
// All passes are integer arithmetic over straight (not premultiplied) RGBA,
// so the same frame always gives the same bytes. Each pass leaves its input
// alone and returns its result.
#pragma once

#include <cstdint>
#include <vector>

namespace pet::media {

inline constexpr int UNBLEND_MIN_ALPHA = 21;
inline constexpr int UNBLEND_MAX_ALPHA = 250;  // a >= 250 counts as opaque
inline constexpr int UNBLEND_PULL_MIN_ALPHA = 3;
inline constexpr int UNBLEND_PULL_MAX_ALPHA = 128;
inline constexpr int UNBLEND_EXCESS_LUMA = 30;
// Diffusion steps of the neighbour colour map, and so also the margin of
// the tile it runs on: with the two equal, every band pixel gets the colour
// a computation over the whole frame would give.
inline constexpr int UNBLEND_DIFFUSE_ROUNDS = 5;
inline constexpr int UNBLEND_ERODE_PX = 1;
inline constexpr int FAINT_ALPHA = 1;

// Row-major RGBA, 4 bytes per pixel, no row padding.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), pixels(std::size_t(w) * h * 4, 0) {}
    std::uint8_t* at(int x, int y) { return pixels.data() + (std::size_t(y) * width + x) * 4; }
    const std::uint8_t* at(int x, int y) const {
        return pixels.data() + (std::size_t(y) * width + x) * 4;
    }
    bool operator==(const RgbaImage&) const = default;
};

// One 8-bit channel (a mask holds 0 or 255; "set" is 255).
struct Channel {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;

    Channel() = default;
    Channel(int w, int h) : width(w), height(h), values(std::size_t(w) * h, 0) {}
    std::uint8_t& at(int x, int y) { return values[std::size_t(y) * width + x]; }
    std::uint8_t at(int x, int y) const { return values[std::size_t(y) * width + x]; }
    bool operator==(const Channel&) const = default;
};

// left, top, right, bottom; right and bottom exclusive.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Box&) const = default;
};

// ⌊(299 R + 587 G + 114 B) / 1000⌋.
int luma(int r, int g, int b);
Channel luma_band(const RgbaImage& frame);

RgbaImage unblend_rgba(const RgbaImage& frame);

// Set where a >= 250.
Channel opaque_seed(const RgbaImage& frame);
// Set where 3 <= a < 128.
Channel pull_band(const RgbaImage& frame);
// Mean over the (2r+1)² window as a horizontal then a vertical pass, each
// rounded to nearest; the border pixel stands in for pixels beyond it.
Channel box_blur(const Channel& channel, int radius);

struct NeighborColors {
    RgbaImage colors;  // RGB of the neighbour colour; alpha unused (0)
    Channel coverage;  // set within 5 px (chessboard) of an opaque pixel
};
NeighborColors neighbor_color_map(const RgbaImage& frame, int rounds = UNBLEND_DIFFUSE_ROUNDS);
Channel pull_mask(const RgbaImage& frame, const NeighborColors& neighbors);

// The bounding box of the set pixels; empty when none is set.
Box mask_box(const Channel& mask);
Box pad_box(const Box& box, int margin, int width, int height);
RgbaImage crop(const RgbaImage& frame, const Box& box);
// The bright-fringe pull on `box` of the frame.
RgbaImage pull_region(const RgbaImage& frame, const Box& box);
// The whole pull step: nothing to do without a band pixel.
RgbaImage pull_bright_fringe(const RgbaImage& frame);

// Alpha becomes its 3×3 minimum (window cut at the borders).
RgbaImage erode_alpha(const RgbaImage& frame);
Channel faint_alpha_mask(const RgbaImage& frame);
// Alpha exactly 1 becomes (0, 0, 0, 0); nothing else changes.
RgbaImage floor_faint_alpha(const RgbaImage& frame);

// Un-blend, pull, erosion, floor.
RgbaImage unblend_v3(const RgbaImage& frame);

}  // namespace pet::media
