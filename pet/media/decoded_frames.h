// The process's one cache of frames ready to show, within one byte budget:
// a looping clip decodes each frame once, not at every pass, and pets of
// one character share what was made of a frame, whoever made it (a frame
// sequence decoding a file at a pet's size, or a sprite scaling a video
// frame for its screen). A generation's directory is never rewritten in
// place, so a frame's path names its pixels.
//
// Only QImage lives here: decoding threads fill and empty the table, and a
// QPixmap belongs to the GUI thread. A kept image carries the pixel ratio
// of its key, so the pixmap a sprite makes of it on the GUI thread shares
// its pixels instead of copying them. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <QImage>
#include <QPoint>
#include <QSize>

namespace pet::media {

// About 70 whole frames of 640x360, or twice as many at a pet's usual size;
// five times as many of the visible parts that are kept.
inline constexpr long long DECODED_FRAMES_BUDGET_BYTES = 64LL * 1024 * 1024;

// What a kept frame is known by: `identity` names its pixels (a frame
// file's path, or a clip's name for a frame of its file's timeline);
// `size` is the physical size it was made at (invalid: the file's own);
// `dpr` the device pixel ratio of the screen it was made for. A frame
// sequence decodes at 1.0, so on such screens a pet shows the very image
// its clip decoded.
struct KeptFrameKey {
    std::string identity;
    QSize size;
    double dpr = 1.0;
};

// The visible part of a frame: the pixels inside the box of its non-zero
// alpha, where that box sits in the whole frame, and the whole frame's
// size, all in physical pixels. A character fills about a fifth of its
// canvas, so the cache keeps frames in this form: five times as many fit
// its budget, and a pet blits only this part.
struct VisibleFrame {
    QImage image;  // 1x1 and transparent for a frame with nothing visible
    QPoint offset;
    QSize canvas;
};

// The frame itself where its visible box covers most of it, else a copy of
// that box. Frames without alpha, and other than 32-bit ones, are kept
// whole.
VisibleFrame visible_part(const QImage& frame);
// A frame of `canvas` size with nothing visible at all.
VisibleFrame nothing_visible(QSize canvas,
                             QImage::Format format = QImage::Format_ARGB32_Premultiplied);
// The whole frame again, transparent around the visible part (the kept
// image itself when it is whole).
QImage whole_frame(const VisibleFrame& visible);

std::optional<QImage> kept_frame(const KeptFrameKey& key);
std::optional<VisibleFrame> kept_visible_frame(const KeptFrameKey& key);
// Whether the frame is kept, without copying it; a kept frame counts as
// just used, so it stays until it is shown.
bool frame_kept(const KeptFrameKey& key);
// Null images are not kept: a frame that failed may decode next time.
void keep_frame(const KeptFrameKey& key, const QImage& image);
void keep_visible_frame(const KeptFrameKey& key, VisibleFrame visible);

// A frame file decoded at `size` for a 1.0 screen.
std::optional<QImage> kept_frame(const std::filesystem::path& path, QSize size = {});
std::optional<VisibleFrame> kept_visible_frame(const std::filesystem::path& path, QSize size = {});
bool frame_kept(const std::filesystem::path& path, QSize size = {});
void keep_visible_frame(const std::filesystem::path& path, QSize size, VisibleFrame visible);

long long kept_frame_bytes();

}  // namespace pet::media
