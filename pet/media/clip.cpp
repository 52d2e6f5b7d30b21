#include "pet/media/clip.h"

#include <algorithm>
#include <cmath>

namespace pet::media {

Clip::Clip(QObject* parent) : QObject(parent) {}

Clip::~Clip() {
    end_leases();  // kinds without a destructor of their own
}

void Clip::end_leases() {
    {
        const std::lock_guard lock(life_->mutex);
        if (!life_->alive) {
            return;
        }
        life_->alive = false;
        if (life_->leases == 0) {
            return;
        }
    }
    // A decode in flight would otherwise hold the GUI thread for its length.
    cancel_warm();
    std::unique_lock lock(life_->mutex);
    life_->released.wait(lock, [this] { return life_->leases == 0; });
}

ClipRef::ClipRef(Clip* clip) : clip_(clip), life_(clip ? clip->life() : nullptr) {}

bool ClipRef::with_clip(const std::function<void(Clip&)>& work) const {
    if (!life_) {
        return false;
    }
    {
        const std::lock_guard lock(life_->mutex);
        if (!life_->alive) {
            return false;
        }
        ++life_->leases;
    }
    struct Release {
        ClipLife& life;
        ~Release() {
            const std::lock_guard lock(life.mutex);
            --life.leases;
            life.released.notify_all();
        }
    } release{*life_};
    work(*clip_);
    return true;
}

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
