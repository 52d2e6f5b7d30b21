#include "pet/menu/custom_file_icon.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <tuple>

#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include "pet/base/byte_budget_lru.h"
#include "pet/base/file_bytes.h"
#include "pet/base/path_checks.h"
#include "pet/menu/icon_surface.h"
#include "pet/menu/user_file_check.h"

namespace pet::menu {
namespace {

namespace fs = std::filesystem;

QString expanded(const QString& path) {
    return QString::fromStdString(expand_home(path.toStdString()).string());
}

fs::path as_fs_path(const QString& path) {
    return fs::path(path.toStdString());
}

bool accepted_suffix(const QString& path) {
    const QString lower = path.toLower();
    return std::any_of(CUSTOM_ICON_SUFFIXES.begin(), CUSTOM_ICON_SUFFIXES.end(),
                       [&](const char* suffix) { return lower.endsWith(QLatin1String(suffix)); });
}

QString text_field(const Json& spec, const char* name) {
    if (!spec.is_object()) {
        return {};
    }
    const auto it = spec.find(name);
    if (it == spec.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

QImage draw_file_icon(const QString& path, int size, qreal ratio, IconFit fit) {
    if (!custom_icon_file_error(path).isEmpty()) {
        return {};
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    const IconPlacement placement = place_image_in_icon(image.size(), size, ratio, fit);
    const int pixels = std::max(1, static_cast<int>(std::nearbyint(size * ratio)));
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QImage scaled =
        image.scaled(placement.scaled_pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(placement.offset), scaled);
    painter.end();
    return canvas;
}

// (path, modification time, file size, icon size, ratio, fit)
using FileIconKey = std::tuple<std::string, std::int64_t, std::int64_t, int, double, int>;

// A few dozen icons of 18 px at any common ratio; failures are kept too,
// so a broken file is not read again at every right-click. Images rather
// than pixmaps: the cache outlives the application object.
constexpr long long FILE_ICON_CACHE_BYTES = 4LL * 1024 * 1024;
constexpr long long FAILED_ENTRY_BYTES = 64;

ByteBudgetLru<FileIconKey, QImage>& file_icon_cache() {
    static ByteBudgetLru<FileIconKey, QImage> cache(FILE_ICON_CACHE_BYTES);
    return cache;
}

}  // namespace

QString custom_icon_file_error(const QString& raw_path) {
    const QString path = expanded(raw_path);
    if (path.isEmpty()) {
        return QStringLiteral("请选择存在的图片文件");
    }
    const FileBytes checked =
        check_regular_file(as_fs_path(path), static_cast<std::size_t>(CUSTOM_ICON_MAX_BYTES));
    const bool too_large = checked.error_number == EFBIG;
    if (!checked.ok() && !too_large) {
        return QStringLiteral("请选择存在的图片文件");
    }
    if (!accepted_suffix(path)) {
        return QStringLiteral("仅支持 PNG、JPG、WebP、BMP、GIF 和 TIFF 图片");
    }
    if (too_large) {
        return QStringLiteral("图片文件不能超过 5 MB");
    }
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
        return QStringLiteral("图片内容无效或无法解码");
    }
    return {};
}

IconFit icon_fit_from_display(const QString& display) {
    return display.trimmed().toLower() == QLatin1String("cover") ? IconFit::Cover
                                                                 : IconFit::Contain;
}

IconPlacement place_image_in_icon(QSize image, int size, qreal ratio, IconFit fit) {
    const qreal safe_ratio = ratio > 0 ? ratio : 1.0;
    const int pixels = std::max(1, static_cast<int>(std::nearbyint(size * safe_ratio)));
    const QSize scaled =
        image.scaled(pixels, pixels,
                     fit == IconFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const auto offset = [&](int extent) {
        return static_cast<int>(std::nearbyint((size - extent / safe_ratio) / 2.0));
    };
    return {scaled, QPoint(offset(scaled.width()), offset(scaled.height()))};
}

QIcon custom_file_menu_icon(QWidget* widget, const Json& spec, int size) {
    const QString path = expanded(text_field(spec, "path"));
    const IconFit fit = icon_fit_from_display(text_field(spec, "display"));
    const qreal ratio = icon_pixel_ratio(widget);
    // A FIFO, a device or an oversized file never reaches the decoder, and
    // the log says why the entry shows its default icon.
    if (!user_file_usable(path, static_cast<std::size_t>(CUSTOM_ICON_MAX_BYTES))) {
        return {};
    }
    std::error_code error;
    const fs::path file = as_fs_path(path);
    const auto modified = fs::last_write_time(file, error);
    if (error) {
        return {};
    }
    const std::uintmax_t bytes = fs::file_size(file, error);
    if (error) {
        return {};
    }
    const FileIconKey key{path.toStdString(),
                          static_cast<std::int64_t>(modified.time_since_epoch().count()),
                          static_cast<std::int64_t>(bytes),
                          size,
                          ratio,
                          static_cast<int>(fit)};
    auto& cache = file_icon_cache();
    std::optional<QImage> image = cache.get(key);
    if (!image) {
        image = draw_file_icon(path, size, ratio, fit);
        cache.put(key, *image, image->sizeInBytes() + FAILED_ENTRY_BYTES);
    }
    return image->isNull() ? QIcon() : QIcon(QPixmap::fromImage(*image));
}

}  // namespace pet::menu
