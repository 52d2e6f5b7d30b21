#include "pet/media/clip.h"

#include <algorithm>
#include <cmath>

namespace pet::media {

Clip::Clip(QObject* parent) : QObject(parent) {}

Clip::~Clip() = default;

void Clip::set_playback_speed(double speed) {
    if (!std::isfinite(speed)) {
        return;
    }
    playback_speed_ = std::max(MIN_PLAYBACK_SPEED, speed);
}

QImage clip_current_image(const Clip& clip) {
    QImage image = clip.currentImage();
    if (!image.isNull()) {
        return image;
    }
    const QPixmap pixmap = clip.currentPixmap();
    return pixmap.isNull() ? QImage() : pixmap.toImage();
}

}  // namespace pet::media
