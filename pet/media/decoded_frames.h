// The decoded frames of frame-sequence playback, kept for the whole
// process: a looping clip decodes each frame once, not at every pass, and
// pets that play the same sequence share its frames. A generation's
// directory is never rewritten in place, so a frame's path names its pixels.
// Any thread.
#pragma once

#include <filesystem>
#include <optional>

#include <QImage>
#include <QSize>

namespace pet::media {

// About 70 frames of 640x360, or twice as many at a pet's usual size.
inline constexpr long long DECODED_FRAMES_BUDGET_BYTES = 64LL * 1024 * 1024;

// `size` is the size the frame was asked for (invalid: its own size).
std::optional<QImage> kept_frame(const std::filesystem::path& path, QSize size = {});
// Null images are not kept: a frame that failed may decode next time.
void keep_frame(const std::filesystem::path& path, QSize size, const QImage& image);
long long kept_frame_bytes();

}  // namespace pet::media
