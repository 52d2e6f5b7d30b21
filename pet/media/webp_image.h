// WebP through libwebp (Debian ships no Qt image plugin for it).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <QImage>
#include <QRect>
#include <QSize>

#include "pet/media/decoded_frames.h"

namespace pet::media {

// Width and height from the file's headers only (the first bytes are read,
// no pixel is decoded); nothing when the file is missing or not WebP.
std::optional<QSize> webp_file_size(const std::filesystem::path& path);

// Decodes a still WebP image to premultiplied ARGB32, the format frames are
// scaled and painted in; a null image on any failure. With a valid `size`
// smaller than the image, the image is decoded straight to that size
// (aspect ratio not kept), with no scaling pass afterwards. A larger size
// decodes at full size.
QImage decode_webp(std::string_view bytes, QSize size = {});
QImage decode_webp_file(const std::filesystem::path& path, QSize size = {});
// Decodes at the image's own size into `image`, which is made anew only
// when its size or format do not fit: a caller that decodes many frames
// reuses one buffer instead of touching fresh pages at every frame.
bool decode_webp_into(std::string_view bytes, QImage& image);

// The part of an image of `source` size to decode when only the pixels in
// `box` can be visible, and where it lands in the image decoded for
// `target` (shrunk to it when it is smaller, as decode_webp does). Each
// end of the box moves out to the source pixel nearest the target's pixel
// grid, so the shrunk part lands where the same pixels of a whole shrunk
// decode are, within 1/64 of a pixel. Its pixels then match the whole
// decode's but for a level or two of rounding.
struct ScaledCrop {
    QSize size;    // of the whole decoded image
    QRect source;  // the source pixels decoded
    QRect target;  // where they land, shrunk
};
ScaledCrop scaled_crop(QSize source, QSize target, const QRect& box);

// Decodes only `crop.source`, shrunk to `crop.target`, as the visible part
// of an image of `crop.size` that is transparent elsewhere: no pixel of the
// rest is made, and whole_frame() gives that image. Nothing visible (an
// empty `crop.source`) decodes nothing. A null image on any failure. About
// as fast as the share of the image decoded, where a whole shrunk decode
// spends most of its time filtering transparent pixels.
VisibleFrame decode_webp_cropped(std::string_view bytes, const ScaledCrop& crop);

}  // namespace pet::media
