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
// scaled and painted in; a null image on any failure.
QImage decode_webp(std::string_view bytes);
QImage decode_webp_file(const std::filesystem::path& path);

}  // namespace pet::media
