#include "pet/media/frame_unblend.h"

#include <algorithm>
#include <array>

namespace pet::media {

namespace {

constexpr std::uint8_t SET = 255;

int alpha_of(const RgbaImage& frame, int x, int y) {
    return frame.at(x, y)[3];
}

// One direction of the box blur: `count` values `stride` apart.
void blur_line(const std::uint8_t* in, std::uint8_t* out, int count, std::size_t stride,
               int radius) {
    const int window = 2 * radius + 1;
    auto value = [&](int i) { return int(in[std::size_t(std::clamp(i, 0, count - 1)) * stride]); };
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        sum += value(i);
    }
    for (int i = 0; i < count; ++i) {
        // An odd window never lands a mean exactly on a half, so adding half
        // the window rounds to nearest.
        out[std::size_t(i) * stride] = std::uint8_t((sum + window / 2) / window);
        sum += value(i + radius + 1) - value(i - radius);
    }
}

Channel channel_of(const RgbaImage& frame, int index) {
    Channel out(frame.width, frame.height);
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        out.values[i] = frame.pixels[i * 4 + std::size_t(index)];
    }
    return out;
}

}  // namespace

int luma(int r, int g, int b) {
    return (299 * r + 587 * g + 114 * b) / 1000;
}

Channel luma_band(const RgbaImage& frame) {
    Channel out(frame.width, frame.height);
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        const std::uint8_t* p = frame.pixels.data() + i * 4;
        out.values[i] = std::uint8_t(luma(p[0], p[1], p[2]));
    }
    return out;
}

RgbaImage unblend_rgba(const RgbaImage& frame) {
    RgbaImage out = frame;
    for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
        std::uint8_t* p = out.pixels.data() + i;
        const int a = p[3];
        if (a < UNBLEND_MIN_ALPHA || a >= UNBLEND_MAX_ALPHA) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // Truncating division; a negative quotient clamps to 0 either way.
            p[c] = std::uint8_t(std::clamp((p[c] - (255 - a)) * 255 / a, 0, 255));
        }
    }
    return out;
}

Channel opaque_seed(const RgbaImage& frame) {
    Channel out(frame.width, frame.height);
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        out.values[i] = frame.pixels[i * 4 + 3] >= UNBLEND_MAX_ALPHA ? SET : 0;
    }
    return out;
}

Channel pull_band(const RgbaImage& frame) {
    Channel out(frame.width, frame.height);
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        const int a = frame.pixels[i * 4 + 3];
        out.values[i] = a >= UNBLEND_PULL_MIN_ALPHA && a < UNBLEND_PULL_MAX_ALPHA ? SET : 0;
    }
    return out;
}

Channel box_blur(const Channel& channel, int radius) {
    if (channel.values.empty()) {
        return channel;
    }
    Channel across(channel.width, channel.height);
    for (int y = 0; y < channel.height; ++y) {
        const std::size_t row = std::size_t(y) * channel.width;
        blur_line(channel.values.data() + row, across.values.data() + row, channel.width, 1,
                  radius);
    }
    Channel out(channel.width, channel.height);
    for (int x = 0; x < channel.width; ++x) {
        blur_line(across.values.data() + x, out.values.data() + x, channel.height,
                  std::size_t(channel.width), radius);
    }
    return out;
}

NeighborColors neighbor_color_map(const RgbaImage& frame, int rounds) {
    Channel coverage = opaque_seed(frame);
    std::array<Channel, 3> colors;
    for (int c = 0; c < 3; ++c) {
        colors[std::size_t(c)] = channel_of(frame, c);
        for (std::size_t i = 0; i < coverage.values.size(); ++i) {
            if (coverage.values[i] != SET) {
                colors[std::size_t(c)].values[i] = 0;
            }
        }
    }
    for (int round = 0; round < rounds; ++round) {
        const Channel density = box_blur(coverage, 1);
        for (auto& color : colors) {
            const Channel spread = box_blur(color, 1);
            for (std::size_t i = 0; i < spread.values.size(); ++i) {
                const int d = density.values[i];
                if (d > 0) {
                    color.values[i] = std::uint8_t(std::min(255, spread.values[i] * 255 / d));
                }
            }
        }
        for (std::size_t i = 0; i < coverage.values.size(); ++i) {
            if (density.values[i] > 0) {
                coverage.values[i] = SET;
            }
        }
    }
    NeighborColors out{RgbaImage(frame.width, frame.height), std::move(coverage)};
    for (std::size_t i = 0; i < out.coverage.values.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            out.colors.pixels[i * 4 + std::size_t(c)] = colors[std::size_t(c)].values[i];
        }
    }
    return out;
}

Channel pull_mask(const RgbaImage& frame, const NeighborColors& neighbors) {
    Channel out(frame.width, frame.height);
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        const std::uint8_t* p = frame.pixels.data() + i * 4;
        const std::uint8_t* k = neighbors.colors.pixels.data() + i * 4;
        const bool band = p[3] >= UNBLEND_PULL_MIN_ALPHA && p[3] < UNBLEND_PULL_MAX_ALPHA;
        // Without coverage the neighbour colour is the black of an empty
        // window, never a colour to pull towards.
        if (band && neighbors.coverage.values[i] == SET &&
            luma(p[0], p[1], p[2]) > luma(k[0], k[1], k[2]) + UNBLEND_EXCESS_LUMA) {
            out.values[i] = SET;
        }
    }
    return out;
}

Box mask_box(const Channel& mask) {
    Box box{mask.width, mask.height, 0, 0};
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            if (mask.at(x, y) == SET) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return box.empty() ? Box{} : box;
}

Box pad_box(const Box& box, int margin, int width, int height) {
    return {std::max(0, box.left - margin), std::max(0, box.top - margin),
            std::min(width, box.right + margin), std::min(height, box.bottom + margin)};
}

RgbaImage crop(const RgbaImage& frame, const Box& box) {
    RgbaImage out(box.right - box.left, box.bottom - box.top);
    for (int y = 0; y < out.height; ++y) {
        std::copy_n(frame.at(box.left, box.top + y), std::size_t(out.width) * 4, out.at(0, y));
    }
    return out;
}

RgbaImage pull_region(const RgbaImage& frame, const Box& box) {
    const RgbaImage tile = crop(frame, box);
    const NeighborColors neighbors = neighbor_color_map(tile);
    const Channel mask = pull_mask(tile, neighbors);
    if (std::none_of(mask.values.begin(), mask.values.end(), [](auto v) { return v == SET; })) {
        return frame;
    }
    RgbaImage out = frame;
    for (int y = 0; y < tile.height; ++y) {
        for (int x = 0; x < tile.width; ++x) {
            if (mask.at(x, y) == SET) {
                std::copy_n(neighbors.colors.at(x, y), 3, out.at(box.left + x, box.top + y));
            }
        }
    }
    return out;
}

RgbaImage pull_bright_fringe(const RgbaImage& frame) {
    const Box band = mask_box(pull_band(frame));
    if (band.empty()) {
        return frame;
    }
    return pull_region(frame, pad_box(band, UNBLEND_DIFFUSE_ROUNDS, frame.width, frame.height));
}

RgbaImage erode_alpha(const RgbaImage& frame) {
    RgbaImage out = frame;
    const int r = UNBLEND_ERODE_PX;
    // Separable: a row minimum, then a column minimum of those.
    Channel across(frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            int low = 255;
            for (int i = std::max(0, x - r); i <= std::min(frame.width - 1, x + r); ++i) {
                low = std::min(low, alpha_of(frame, i, y));
            }
            across.at(x, y) = std::uint8_t(low);
        }
    }
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            int low = 255;
            for (int j = std::max(0, y - r); j <= std::min(frame.height - 1, y + r); ++j) {
                low = std::min(low, int(across.at(x, j)));
            }
            out.at(x, y)[3] = std::uint8_t(low);
        }
    }
    return out;
}

Channel faint_alpha_mask(const RgbaImage& frame) {
    Channel out(frame.width, frame.height);
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        out.values[i] = frame.pixels[i * 4 + 3] == FAINT_ALPHA ? SET : 0;
    }
    return out;
}

RgbaImage floor_faint_alpha(const RgbaImage& frame) {
    RgbaImage out = frame;
    for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
        if (out.pixels[i + 3] == FAINT_ALPHA) {
            std::fill_n(out.pixels.data() + i, 4, std::uint8_t(0));
        }
    }
    return out;
}

RgbaImage unblend_v3(const RgbaImage& frame) {
    return floor_faint_alpha(erode_alpha(pull_bright_fringe(unblend_rgba(frame))));
}

}  // namespace pet::media
