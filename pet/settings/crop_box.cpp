#include "pet/settings/crop_box.h"

#include <algorithm>
#include <cmath>

namespace pet::settings {

namespace {

// Lower bound first: a box wider than the image would sit at 0.
double held(double value, double low, double high) {
    return std::min(std::max(value, low), high);
}

}  // namespace

CropBox clamp_box(double x, double y, double w, double art_ratio, double aspect) {
    if (!(aspect > 0.0)) {
        aspect = VIEW_ASPECT;
    }
    w = held(w, MIN_COVER, 1.0);
    double h = w * art_ratio / aspect;
    if (h > 1.0) {
        h = 1.0;
        w = aspect / art_ratio;
    }
    return {held(x, 0.0, 1.0 - w), held(y, 0.0, 1.0 - h), w, h};
}

std::optional<CropBox> crop_box_from_json(const pet::json::Json& entry) {
    if (!entry.is_array() || entry.size() != 4) {
        return std::nullopt;
    }
    double numbers[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (!entry[i].is_number() || !std::isfinite(entry[i].get<double>())) {
            return std::nullopt;
        }
        numbers[i] = entry[i].get<double>();
    }
    return CropBox{numbers[0], numbers[1], numbers[2], numbers[3]};
}

CropBox rounded_crop_box(const CropBox& box) {
    const auto four = [](double value) { return std::nearbyint(value * 10000.0) / 10000.0; };
    return {four(box.x), four(box.y), four(box.w), four(box.h)};
}

}  // namespace pet::settings
