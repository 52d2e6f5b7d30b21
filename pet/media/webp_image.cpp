#include "pet/media/webp_image.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QSysInfo>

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

QImage decode_webp(std::string_view bytes, QSize size) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK ||
        config.input.width <= 0 || config.input.height <= 0) {
        return {};
    }
    const bool shrink = size.isValid() && !size.isEmpty() && size.width() <= config.input.width &&
                        size.height() <= config.input.height &&
                        size != QSize(config.input.width, config.input.height);
    if (shrink) {
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width();
        config.options.scaled_height = size.height();
    }
    // Straight into the painter's own format: every frame then skips a
    // premultiplying conversion pass before it is scaled.
    QImage image(shrink ? size : QSize(config.input.width, config.input.height),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    config.output.colorspace =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? MODE_bgrA : MODE_Argb;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = static_cast<int>(image.bytesPerLine());
    config.output.u.RGBA.size = static_cast<std::size_t>(image.sizeInBytes());
    const bool decoded = WebPDecode(data, bytes.size(), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return decoded ? image : QImage();
}

QImage decode_webp_file(const std::filesystem::path& path, QSize size) {
    const FileBytes file = read_file_bytes(path, LARGE_FILE_CAP_BYTES);
    return file.ok() ? decode_webp(file.bytes, size) : QImage();
}

}  // namespace pet::media
