#include "pet/sprite/body_box_geometry.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "pet/media/catalogue.h"
#include "pet/media/character_manifest.h"
#include "pet/media/clip_library.h"
#include "pet/motion/motion_math.h"

namespace pet::sprite {
namespace {

std::optional<std::filesystem::path> root_of(const media::ClipLibrary* library) {
    if (library == nullptr) {
        return std::nullopt;
    }
    try {
        return library->geometry_root();
    } catch (const std::exception&) {
        return std::nullopt;  // a library that cannot answer has no root to offer
    }
}

// Each product rounded by itself, halves to even, as the frame is drawn.
int scaled(double value, double scale) {
    return motion::truncate_to_int(std::nearbyint(value * scale));
}

}  // namespace

std::optional<std::filesystem::path> host_geometry_root(const BodyBoxHost& host) {
    if (auto root = root_of(host.library)) {
        return root;
    }
    for (const media::ClipLibrary* library : host.sprite_libraries) {
        if (auto root = root_of(library)) {
            return root;
        }
    }
    return std::nullopt;
}

QRect stable_body_local_rect(const BodyBoxHost& host) {
    const auto box = media::character_body_box(host.character, host_geometry_root(host));
    if (!box) {
        return QRect(0, 0, host.width, host.height);
    }
    const double s = host.scale;
    const int left = scaled(box->x1, s);
    const int top = host.capture_headroom + scaled(media::PAD, s) + scaled(box->y1, s);
    const int width = std::max(1, scaled(box->x2 - box->x1, s));
    const int height = std::max(1, scaled(box->y2 - box->y1, s));
    return QRect(left, top, width, height);
}

}  // namespace pet::sprite
