// WebP through libwebp (Debian ships no Qt image plugin for it).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <QImage>
#include <QSize>

namespace pet::media {

// Width and height from the file's headers only (the first bytes are read,
// no pixel is decoded); nothing when the file is missing or not WebP.
std::optional<QSize> webp_file_size(const std::filesystem::path& path);

// Decodes a still WebP image to premultiplied ARGB32, the format frames are
// scaled and painted in; a null image on any failure. With a valid `size`
// smaller than the image, the image is decoded straight to that size
// (aspect ratio not kept): several times cheaper than a full decode, and
// then no scaling pass either. A larger size decodes at full size.
QImage decode_webp(std::string_view bytes, QSize size = {});
QImage decode_webp_file(const std::filesystem::path& path, QSize size = {});

}  // namespace pet::media
