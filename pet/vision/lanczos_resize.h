// The downscale of a screenshot before it is sent: a Lanczos filter of our
// own over QImage (Qt's smooth scaling is bilinear and blurs text), and the
// size it goes to.
#pragma once

#include <QImage>
#include <QSize>

namespace pet::vision {

// Halves go to the even integer, as the sizes of a sent image are rounded.
long long round_half_even(double value);

// The size an image of `size` is sent at: its longest edge brought down to
// `max_edge`, never up; each side at least 1.
QSize scaled_size(QSize size, int max_edge);

// `image` resampled to `size` with a three-lobe Lanczos filter (as RGB, its
// alpha dropped). An empty image or size gives a null image.
QImage lanczos_resize(const QImage& image, QSize size);

}  // namespace pet::vision
