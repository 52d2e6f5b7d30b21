#include "pet/settings/crop_box.h"

#include <algorithm>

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

}  // namespace pet::settings
