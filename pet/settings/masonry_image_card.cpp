#include "pet/settings/masonry_image_card.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "pet/settings/settings_dark.h"

namespace pet::settings {
namespace {

constexpr int NAME_STRIP = 28;

QSize picture_pixels(int width, int height, qreal ratio) {
    return QSize(static_cast<int>(std::ceil(width * ratio)),
                 static_cast<int>(std::ceil(height * ratio)));
}

}  // namespace

int masonry_image_height(QSize picture, int width) {
    if (!picture.isValid() || picture.width() <= 0) {
        return 96;
    }
    const double natural =
        std::nearbyint(static_cast<double>(width) * picture.height() / picture.width());
    return static_cast<int>(std::clamp(natural, 72.0, 230.0));
}

MasonryImageCard::MasonryImageCard(const QString& path, QSize picture_size, DecodeRequest request,
                                   QWidget* parent)
    : QWidget(parent), path_(path), picture_size_(picture_size), request_(std::move(request)) {
    setObjectName(QStringLiteral("masonryImageCard"));
    const QString name = QFileInfo(path).fileName();
    setToolTip(name);
    setAccessibleName(name);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MasonryImageCard::set_picture(const QImage& picture) {
    picture_ = picture;
    if (!picture_size_.isValid() && !picture.isNull()) {
        picture_size_ = picture.size();
        updateGeometry();
    }
    update();
}

int MasonryImageCard::heightForWidth(int width) const {
    return masonry_image_height(picture_size_, width) + NAME_STRIP;
}

void MasonryImageCard::paintEvent(QPaintEvent*) {
    const int image_height = masonry_image_height(picture_size_, width());
    if (!requested_ && request_) {
        requested_ = true;
        const qreal ratio = devicePixelRatioF();
        request_(this, picture_pixels(width(), image_height, ratio), ratio);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect area(0, 0, width(), image_height);
    if (!picture_.isNull() &&
        picture_.size() == picture_pixels(width(), image_height, devicePixelRatioF())) {
        // Finished on the worker: cut and rounded at this very size.
        painter.drawImage(area.topLeft(), picture_);
        draw_name(painter, image_height);
        return;
    }
    // The card changed size since its picture was made (or it has none).
    QPainterPath clip;
    clip.addRoundedRect(QRectF(area), CARD_RADIUS, CARD_RADIUS);
    painter.save();
    painter.setClipPath(clip);
    if (picture_.isNull()) {
        painter.fillRect(area, QColor("#e9ebee"));
    } else {
        const QSize scaled = picture_.size().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QImage fitted =
            picture_.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const int x = std::max(0, (fitted.width() - width()) / 2);
        const int y = std::max(0, (fitted.height() - image_height) / 2);
        painter.drawImage(area.topLeft(), fitted, QRect(x, y, width(), image_height));
    }
    painter.restore();
    draw_name(painter, image_height);
}

void MasonryImageCard::draw_name(QPainter& painter, int image_height) {
    painter.setPen(QColor(widget_dark(this) ? "#d8d8e0" : "#404348"));
    const QString name = QFileInfo(path_).fileName();
    const QString elided = painter.fontMetrics().elidedText(name, Qt::ElideRight, width() - 4);
    painter.drawText(QRect(2, image_height + 5, width() - 4, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     elided);
}

}  // namespace pet::settings
