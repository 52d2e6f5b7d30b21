#include "pet/vision/screen_capture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "pet/vision/lanczos_resize.h"
#include "pet/vision/vision_model.h"

namespace pet::vision {

VirtualScreenImage grab_virtual_screen() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QRect united;
    for (const QScreen* screen : screens) {
        united = united.united(screen->geometry());
    }
    if (united.isEmpty()) {
        throw std::runtime_error("没有可截取的屏幕");
    }
    QImage image(united.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    bool grabbed = false;
    {
        QPainter painter(&image);
        for (QScreen* screen : screens) {
            const QRect geometry = screen->geometry();
            QImage part = screen->grabWindow(0).toImage();
            if (part.isNull()) {
                continue;
            }
            // A screen with a device pixel ratio grabs more pixels than its
            // geometry holds; the united image is in logical pixels.
            if (part.size() != geometry.size()) {
                part =
                    part.scaled(geometry.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            painter.drawImage(geometry.topLeft() - united.topLeft(), part);
            grabbed = true;
        }
    }
    if (!grabbed) {
        throw std::runtime_error("截屏失败");
    }
    return {image, united.topLeft()};
}

std::optional<QRect> crop_box(const std::optional<QRect>& rect, QPoint origin, QSize image_size) {
    if (!rect || rect->width() <= 0 || rect->height() <= 0) {
        return std::nullopt;
    }
    const long long w = image_size.width();
    const long long h = image_size.height();
    const long long left = std::clamp<long long>(rect->x() - (long long)origin.x(), 0, w);
    const long long top = std::clamp<long long>(rect->y() - (long long)origin.y(), 0, h);
    const long long right =
        std::clamp<long long>(rect->x() - (long long)origin.x() + rect->width(), left, w);
    const long long bottom =
        std::clamp<long long>(rect->y() - (long long)origin.y() + rect->height(), top, h);
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

std::optional<QImage> capture_window_rect(const std::optional<QRect>& rect) {
    if (!rect || rect->width() <= 0 || rect->height() <= 0) {
        return std::nullopt;
    }
    try {
        const VirtualScreenImage screen = grab_virtual_screen();
        const std::optional<QRect> box = crop_box(rect, screen.origin, screen.image.size());
        if (!box) {
            return std::nullopt;
        }
        return screen.image.copy(*box);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QByteArray encode_for_vision(const QImage& image) {
    const QSize size = scaled_size(image.size(), MAX_EDGE);
    const QImage sent = size == image.size() ? image.convertToFormat(QImage::Format_RGB888)
                                             : lanczos_resize(image, size);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(JPEG_QUALITY);
    if (!writer.write(sent)) {
        throw std::runtime_error("JPEG 编码失败：" + writer.errorString().toStdString());
    }
    return bytes;
}

QByteArray capture_screen_bytes() {
    return encode_for_vision(grab_virtual_screen().image);
}

}  // namespace pet::vision
