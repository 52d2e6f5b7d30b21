// The player of one GIF file, over Qt's QMovie. Timing follows the
// catalogue's frame time, not the GIF's own delays, so a GIF character
// moves at the pace of the WebM ones.
#pragma once

#include <filesystem>
#include <optional>

#include <QMovie>
#include <QString>

#include "pet/media/clip.h"

namespace pet::media {

class GifClip : public Clip {
    Q_OBJECT

  public:
    // Percent of the movie's own pace at playback speed 1.0.
    static constexpr int PLAYBACK_SPEED = 120;

    explicit GifClip(const std::filesystem::path& path, QObject* parent = nullptr);
    ~GifClip() override;

    // Never refused.
    bool start() override;
    void stop() override;
    // Clamped into the movie's frames once their count is known.
    bool jumpToFrame(int index) override;
    int frameCount() const override;
    double duration() const override;
    int currentFrameNumber() const override;
    QPixmap currentPixmap() const override;
    void set_playback_speed(double speed) override;
    std::optional<QString> path() const override { return path_; }

    int movie_speed() const { return movie_->speed(); }

  private:
    const QString path_;
    QMovie* movie_;
    mutable int frame_count_ = 0;
};

}  // namespace pet::media
