#include "pet/media/webp_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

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

namespace {

bool read_features(std::string_view bytes, WebPDecoderConfig& config) {
    return WebPInitDecoderConfig(&config) &&
           WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                           &config.input) == VP8_STATUS_OK &&
           config.input.width > 0 && config.input.height > 0;
}

// Decodes into `image` with the options already in `config`; straight into
// the painter's own format, so every frame skips a premultiplying
// conversion pass before it is scaled.
bool decode_into(std::string_view bytes, WebPDecoderConfig& config, QImage& image) {
    config.output.colorspace =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? MODE_bgrA : MODE_Argb;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = static_cast<int>(image.bytesPerLine());
    config.output.u.RGBA.size = static_cast<std::size_t>(image.sizeInBytes());
    const bool decoded = WebPDecode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size(), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return decoded;
}

// The size a decode asked for `wanted` gives: `wanted` when it is smaller,
// the image's own size otherwise.
QSize decoded_size(QSize source, QSize wanted) {
    const bool shrink = wanted.isValid() && !wanted.isEmpty() && wanted.width() <= source.width() &&
                        wanted.height() <= source.height();
    return shrink ? wanted : source;
}

// A crop's end counts as on the target's pixel grid within this part of a
// target pixel.
constexpr int GRID_TOLERANCE_PARTS = 64;

// How far source pixel `x` lies off the target's pixel grid, in 1/source
// parts of a target pixel.
std::int64_t off_grid(std::int64_t x, int source, int target) {
    const std::int64_t rest = x * target % source;
    return std::min(rest, source - rest);
}

// The target pixel nearest to where source pixel `x` falls.
int on_target(std::int64_t x, int source, int target) {
    return static_cast<int>((x * target * 2 + source) / (std::int64_t{source} * 2));
}

// One axis of scaled_crop: [first, last] of `source` pixels, shrunk to
// `target`; the decoded source run and where it lands.
struct AxisCrop {
    int source_from = 0;
    int source_to = 0;  // exclusive
    int target_from = 0;
    int target_to = 0;  // exclusive
};

AxisCrop axis_crop(int source, int target, int first, int last) {
    // Each end moves outwards to the nearest source pixel on the target's
    // grid (32 source pixels make 23 target ones at 0.72), or off it by too
    // little to show; the image's own edges always are.
    const auto on_grid = [&](int x) {
        return off_grid(x, source, target) * GRID_TOLERANCE_PARTS <= source;
    };
    int from = first;
    while (from > 0 && !on_grid(from)) {
        --from;
    }
    int to = last + 1;
    while (to < source && !on_grid(to)) {
        ++to;
    }
    // At least one target pixel, inside the target.
    const int target_from = std::min(on_target(from, source, target), target - 1);
    const int target_to = std::clamp(on_target(to, source, target), target_from + 1, target);
    return {from, to, target_from, target_to};
}

}  // namespace

QImage decode_webp(std::string_view bytes, QSize size) {
    WebPDecoderConfig config;
    if (!read_features(bytes, config)) {
        return {};
    }
    const QSize source(config.input.width, config.input.height);
    const QSize decoded = decoded_size(source, size);
    if (decoded != source) {
        config.options.use_scaling = 1;
        config.options.scaled_width = decoded.width();
        config.options.scaled_height = decoded.height();
    }
    QImage image(decoded, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    return decode_into(bytes, config, image) ? image : QImage();
}

bool decode_webp_into(std::string_view bytes, QImage& image) {
    WebPDecoderConfig config;
    if (!read_features(bytes, config)) {
        return false;
    }
    const QSize source(config.input.width, config.input.height);
    if (image.size() != source || image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = QImage(source, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            return false;
        }
    }
    return decode_into(bytes, config, image);
}

ScaledCrop scaled_crop(QSize source, QSize target, const QRect& box) {
    const QSize size = decoded_size(source, target);
    const QRect inside = box & QRect(QPoint(0, 0), source);
    if (source.isEmpty() || inside.isEmpty()) {
        return {size, {}, {}};
    }
    const AxisCrop x = axis_crop(source.width(), size.width(), inside.left(), inside.right());
    const AxisCrop y = axis_crop(source.height(), size.height(), inside.top(), inside.bottom());
    return {size,
            QRect(x.source_from, y.source_from, x.source_to - x.source_from,
                  y.source_to - y.source_from),
            QRect(x.target_from, y.target_from, x.target_to - x.target_from,
                  y.target_to - y.target_from)};
}

VisibleFrame decode_webp_cropped(std::string_view bytes, const ScaledCrop& crop) {
    WebPDecoderConfig config;
    if (!read_features(bytes, config) || crop.size.isEmpty()) {
        return {};
    }
    if (crop.source.isEmpty()) {
        return nothing_visible(crop.size);
    }
    const QRect whole(0, 0, config.input.width, config.input.height);
    if (!whole.contains(crop.source) || !QRect(QPoint(0, 0), crop.size).contains(crop.target)) {
        return {};
    }
    // Left as allocated: the decode writes every one of its pixels.
    QImage part(crop.target.size(), QImage::Format_ARGB32_Premultiplied);
    if (part.isNull()) {
        return {};
    }
    config.options.use_cropping = 1;
    config.options.crop_left = crop.source.x();
    config.options.crop_top = crop.source.y();
    config.options.crop_width = crop.source.width();
    config.options.crop_height = crop.source.height();
    if (crop.target.size() != crop.source.size()) {
        config.options.use_scaling = 1;
        config.options.scaled_width = crop.target.width();
        config.options.scaled_height = crop.target.height();
    }
    if (!decode_into(bytes, config, part)) {
        return {};
    }
    return {std::move(part), crop.target.topLeft(), crop.size};
}

QImage decode_webp_file(const std::filesystem::path& path, QSize size) {
    const FileBytes file = read_file_bytes(path, LARGE_FILE_CAP_BYTES);
    return file.ok() ? decode_webp(file.bytes, size) : QImage();
}

}  // namespace pet::media
