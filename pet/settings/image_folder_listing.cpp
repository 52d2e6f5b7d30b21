#include "pet/settings/image_folder_listing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "pet/base/path_checks.h"
#include "pet/menu/custom_file_icon.h"

namespace pet::settings {
namespace {

namespace fs = std::filesystem;

constexpr int DECODE_BOX = 512;

bool has_picture_suffix(const fs::path& path) {
    QString suffix = QString::fromStdString(path.extension().string()).toLower();
    return std::any_of(pet::menu::CUSTOM_ICON_SUFFIXES.begin(),
                       pet::menu::CUSTOM_ICON_SUFFIXES.end(),
                       [&](const char* known) { return suffix == QLatin1String(known); });
}

bool turns_sideways(const QImageReader& reader) {
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

}  // namespace

std::vector<ListedPicture> list_folder_pictures(const QString& directory, int cap) {
    std::vector<ListedPicture> pictures;
    if (directory.trimmed().isEmpty()) {
        return pictures;
    }
    const fs::path folder = pet::expand_home(directory.trimmed().toStdString());
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return pictures;
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind_error;
        if (it->is_regular_file(kind_error) && has_picture_suffix(it->path())) {
            files.push_back(it->path());
        }
    }
    if (error) {
        return pictures;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        if (static_cast<int>(pictures.size()) >= cap) {
            break;
        }
        const QString path = QString::fromStdString(file.string());
        QImageReader reader(path);
        reader.setAutoTransform(true);
        if (!reader.canRead()) {
            continue;
        }
        QSize size = reader.size();
        if (size.isValid() && turns_sideways(reader)) {
            size.transpose();
        }
        pictures.push_back({path, size});
    }
    return pictures;
}

QImage decode_preview_picture(const QString& path, QSize cover) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        const bool sideways = turns_sideways(reader);
        const QSize shown = sideways ? stored.transposed() : stored;
        QSize target = shown;
        if (cover.isValid() && !cover.isEmpty()) {
            target = shown.scaled(cover, Qt::KeepAspectRatioByExpanding);
        }
        if (std::max(target.width(), target.height()) > DECODE_BOX) {
            target = target.scaled(DECODE_BOX, DECODE_BOX, Qt::KeepAspectRatio);
        }
        if (target.width() < shown.width()) {
            reader.setScaledSize((sideways ? target.transposed() : target).expandedTo({1, 1}));
        }
    }
    return reader.read();
}

QImage finished_card_picture(const QString& path, QSize pixels, qreal ratio, qreal radius) {
    const QImage decoded = decode_preview_picture(path, pixels);
    if (decoded.isNull() || pixels.isEmpty()) {
        return decoded;
    }
    const QImage covering =
        decoded.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage card(pixels, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius * ratio, radius * ratio);
    painter.setClipPath(corners);
    const QPoint offset((covering.width() - pixels.width()) / 2,
                        (covering.height() - pixels.height()) / 2);
    painter.drawImage(QPoint(0, 0), covering, QRect(offset, pixels));
    painter.end();
    card.setDevicePixelRatio(ratio);
    return card;
}

}  // namespace pet::settings
