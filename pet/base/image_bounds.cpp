#include "pet/base/image_bounds.h"

#include <algorithm>

namespace pet {

namespace {

bool row_has_alpha(const QRgb* row, int width) {
    return std::any_of(row, row + width, [](QRgb pixel) { return qAlpha(pixel) != 0; });
}

}  // namespace

std::optional<QRect> opaque_pixel_box(const QImage& source) {
    const bool readable = source.format() == QImage::Format_ARGB32 ||
                          source.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage image = readable ? source : source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const auto row = [&](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
    // Rows from both ends first: a character in the middle of a frame
    // leaves most rows to a quick all-transparent scan.
    int top = 0;
    while (top < image.height() && !row_has_alpha(row(top), width)) {
        ++top;
    }
    if (top == image.height()) {
        return std::nullopt;
    }
    int bottom = image.height() - 1;
    while (!row_has_alpha(row(bottom), width)) {
        --bottom;
    }
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const QRgb* line = row(y);
        for (int x = 0; x < left; ++x) {
            if (qAlpha(line[x]) != 0) {
                left = x;
                break;
            }
        }
        for (int x = width - 1; x > right; --x) {
            if (qAlpha(line[x]) != 0) {
                right = x;
                break;
            }
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace pet
