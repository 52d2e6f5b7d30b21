// Screenshots for the vision model, in memory only: they are never written
// to a file or a log, and leave the machine only in a request to the
// endpoint the user configured. Called on worker threads.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace pet::vision {

// All screens as one image; pixel (0, 0) is the top-left corner of their
// united geometry, `origin`, in global coordinates.
struct VirtualScreenImage {
    QImage image;
    QPoint origin;
};

// Grabs every screen once into one image. Throws std::runtime_error when no
// screen can be grabbed.
VirtualScreenImage grab_virtual_screen();

// The part of an image of `image_size` whose pixel (0, 0) lies at `origin`
// that the global rectangle `rect` covers, clipped to the image; nothing
// when no rect, an empty rect or nothing of it is on the image.
std::optional<QRect> crop_box(const std::optional<QRect>& rect, QPoint origin, QSize image_size);

// The screens' pixels under `rect` (global), full resolution; nothing on
// any failure.
std::optional<QImage> capture_window_rect(const std::optional<QRect>& rect);

// An image as it is sent: brought down to MAX_EDGE with the Lanczos filter
// when larger, RGB, JPEG of JPEG_QUALITY. Throws std::runtime_error when the
// encoder fails.
QByteArray encode_for_vision(const QImage& image);

// All screens, as encode_for_vision sends them. Grab and encoder failures
// throw.
QByteArray capture_screen_bytes();

}  // namespace pet::vision
