// The framing box of a chat wallpaper: which part of the image a chat
// window shows, as fractions of the image, always with the window's
// proportions and never outside the image.
#pragma once

#include <optional>

#include "pet/base/json_dialect.h"

namespace pet::settings {

// Width over height of the classic chat window (430 × 780): the aspect
// when none is given.
inline constexpr double VIEW_ASPECT = 430.0 / 780.0;
// The smallest box width.
inline constexpr double MIN_COVER = 0.12;

struct CropBox {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
};

// The box at (x, y) of width `w` on an image of width/height `art_ratio`
// for a window of width/height `aspect`: w held to [MIN_COVER, 1], h from
// the proportions (the full height at most, which may narrow w below
// MIN_COVER), then pushed inside the image.
CropBox clamp_box(double x, double y, double w, double art_ratio, double aspect = VIEW_ASPECT);

// A stored box: four finite numbers, else nothing.
std::optional<CropBox> crop_box_from_json(const pet::json::Json& entry);
// The box as it is stored: each number to 4 decimals.
CropBox rounded_crop_box(const CropBox& box);

}  // namespace pet::settings
