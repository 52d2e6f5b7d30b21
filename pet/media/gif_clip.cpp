#include "pet/media/gif_clip.h"

#include <algorithm>
#include <cmath>

#include "pet/media/catalogue.h"

namespace pet::media {

GifClip::GifClip(const std::filesystem::path& path, QObject* parent)
    : Clip(parent),
      path_(QString::fromStdString(path.string())),
      movie_(new QMovie(path_, QByteArray(), this)) {
    movie_->setCacheMode(QMovie::CacheNone);
    movie_->setSpeed(PLAYBACK_SPEED);
    connect(movie_, &QMovie::frameChanged, this, [this](int index) {
        if (movie_->frameCount() > 0)
            frame_count_ = movie_->frameCount();
        emit frameChanged(index);
    });
    connect(movie_, &QMovie::finished, this, &GifClip::finished);
    connect(movie_, &QMovie::error, this, [this](QImageReader::ImageReaderError error) {
        const QString text = movie_->lastErrorString();
        emit errorOccurred(text.isEmpty() ? QString::number(int(error)) : text);
    });
    movie_->jumpToFrame(0);
    frame_count_ = std::max(0, movie_->frameCount());
}

GifClip::~GifClip() {
    end_leases();
}

bool GifClip::start() {
    movie_->start();
    return true;
}

void GifClip::stop() {
    movie_->stop();
}

bool GifClip::jumpToFrame(int index) {
    index = std::max(0, index);
    const int count = movie_->frameCount();
    if (count > 0 && index >= count)
        index = count - 1;
    return movie_->jumpToFrame(index);
}

int GifClip::frameCount() const {
    if (frame_count_ <= 0)
        frame_count_ = std::max(0, movie_->frameCount());
    return std::max(1, frame_count_);
}

double GifClip::duration() const {
    return frameCount() * double(FRAME_MS) / 1000.0 / playback_speed_;
}

int GifClip::currentFrameNumber() const {
    return movie_->currentFrameNumber();
}

QPixmap GifClip::currentPixmap() const {
    return movie_->currentPixmap();
}

void GifClip::set_playback_speed(double speed) {
    Clip::set_playback_speed(speed);
    // Whole percent, halves to even as everywhere else.
    movie_->setSpeed(int(std::nearbyint(PLAYBACK_SPEED * playback_speed_)));
}

}  // namespace pet::media
