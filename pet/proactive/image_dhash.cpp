#include "pet/proactive/image_dhash.h"

#include <bit>

namespace pet::proactive {
namespace {

constexpr int COLUMNS = 9;
constexpr int ROWS = 8;

// Integer luma, as an 8-bit grey conversion gives it.
int grey(QRgb pixel) {
    return (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114 + 500) / 1000;
}

}  // namespace

std::uint64_t image_dhash(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return 0;
    }
    const long long width = image.width();
    const long long height = image.height();
    // Only the 72 sampled pixels are read: converting the whole crop first
    // would cost a full pass over a screen-sized image for the same result.
    std::uint64_t hash = 0;
    for (int row = 0; row < ROWS; ++row) {
        const int y = int(((2 * row + 1) * height) / (2 * ROWS));
        int previous = grey(image.pixel(int(width / (2 * COLUMNS)), y));
        for (int column = 1; column < COLUMNS; ++column) {
            const int x = int(((2 * column + 1) * width) / (2 * COLUMNS));
            const int current = grey(image.pixel(x, y));
            hash = (hash << 1) | (previous > current ? 1u : 0u);
            previous = current;
        }
    }
    return hash;
}

int hamming_distance(std::uint64_t a, std::uint64_t b) {
    return std::popcount(a ^ b);
}

}  // namespace pet::proactive
