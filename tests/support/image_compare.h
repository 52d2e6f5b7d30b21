// Comparing decoded pictures that may differ by a filter's rounding.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace pet::testing {

// The largest difference of any channel (alpha included) between two
// pictures of the same size.
inline int worst_channel_difference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                              std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

}  // namespace pet::testing
