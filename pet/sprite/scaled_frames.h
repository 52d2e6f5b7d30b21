// Frames scaled for the screen (unmirrored: a pet facing right mirrors as
// it draws), kept for the whole process
// when their clip shows the same images at every pass: a looping pet
// scales each frame once per size, and pets of one size playing the same
// sequence share the result. GUI thread.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>
#include <tuple>

namespace pet::sprite {

// About fifty frames of a pet at its default size on a 1x screen.
inline constexpr long long SCALED_FRAMES_BUDGET_BYTES = 48LL * 1024 * 1024;

// The source frame (the clip's identity of it, which outlives any decode
// of it), the physical size and the device pixel ratio in hundredths.
using ScaledFrameKey = std::tuple<QString, int, int, int>;
ScaledFrameKey scaled_frame_key(const QString& frame_identity, QSize size, double dpr);

struct ScaledFrame {
    QPixmap pixmap;  // shares the image's pixels
    QImage image;    // what the hit test reads
};

std::optional<ScaledFrame> kept_scaled_frame(const ScaledFrameKey& key);
// Whether the frame is kept, without copying it; a kept frame counts as
// just used, so it stays until it is shown.
bool scaled_frame_kept(const ScaledFrameKey& key);
void keep_scaled_frame(const ScaledFrameKey& key, const ScaledFrame& frame);

}  // namespace pet::sprite
