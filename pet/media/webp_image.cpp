#include "pet/media/webp_image.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <webp/decode.h>

#include "pet/base/file_bytes.h"

namespace pet::media {

namespace {

// Enough for the RIFF header and the first chunk header of every WebP
// flavour (simple lossy, lossless, extended).
constexpr std::size_t HEADER_BYTES = 64;

}  // namespace

std::optional<QSize> webp_file_size(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::uint8_t header[HEADER_BYTES];
    std::size_t have = 0;
    while (have < sizeof header) {
        const ssize_t n = ::read(fd, header + have, sizeof header - have);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(header, have, &features) != VP8_STATUS_OK) {
        return std::nullopt;
    }
    return QSize(features.width, features.height);
}

QImage decode_webp(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(data, bytes.size(), &width, &height) || width <= 0 || height <= 0) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return {};
    }
    const std::size_t size = static_cast<std::size_t>(image.sizeInBytes());
    if (WebPDecodeRGBAInto(data, bytes.size(), image.bits(), size, image.bytesPerLine()) ==
        nullptr) {
        return {};
    }
    return image;
}

QImage decode_webp_file(const std::filesystem::path& path) {
    const FileBytes file = read_file_bytes(path, LARGE_FILE_CAP_BYTES);
    return file.ok() ? decode_webp(file.bytes) : QImage();
}

}  // namespace pet::media
