// Frames scaled (and mirrored) for the screen, kept for the whole process
// when their clip shows the same images at every pass: a looping pet
// scales each frame once per size, and pets of one size playing the same
// sequence share the result. GUI thread.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <optional>
#include <tuple>

namespace pet::motion {

// About fifty frames of a pet at its default size on a 1x screen.
inline constexpr long long SCALED_FRAMES_BUDGET_BYTES = 48LL * 1024 * 1024;

// The source frame (its QImage::cacheKey), the physical size, mirrored,
// and the device pixel ratio in hundredths.
using ScaledFrameKey = std::tuple<qint64, int, int, bool, int>;
ScaledFrameKey scaled_frame_key(const QImage& source, QSize size, bool mirrored, double dpr);

struct ScaledFrame {
    QPixmap pixmap;  // shares the image's pixels
    QImage image;    // what the hit test reads
};

std::optional<ScaledFrame> kept_scaled_frame(const ScaledFrameKey& key);
void keep_scaled_frame(const ScaledFrameKey& key, const ScaledFrame& frame);

}  // namespace pet::motion
