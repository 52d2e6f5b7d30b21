// Where the visible pixels of a picture are.
#pragma once

#include <optional>

#include <QImage>
#include <QRect>

namespace pet {

// The bounding box of the pixels whose alpha is not zero; nothing when
// there are none. ARGB32 and premultiplied ARGB32 are read as they are, so
// a frame on the decoding path costs one pass over its alpha.
std::optional<QRect> opaque_pixel_box(const QImage& image);

}  // namespace pet
