#include "pet/vision/lanczos_resize.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pet::vision {

namespace {

constexpr double LOBES = 3.0;

double lanczos(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    if (x <= -LOBES || x >= LOBES) {
        return 0.0;
    }
    const double px = std::numbers::pi * x;
    return LOBES * std::sin(px) * std::sin(px / LOBES) / (px * px);
}

// For each output index: the first input index and the normalised weights of
// the inputs it draws on. The filter widens with the reduction so that a
// downscale averages every input pixel instead of skipping some.
struct Taps {
    std::vector<int> first;
    std::vector<std::vector<float>> weights;
};

Taps taps_for(int in_size, int out_size) {
    const double scale = double(in_size) / double(out_size);
    const double filter_scale = std::max(scale, 1.0);
    const double support = LOBES * filter_scale;
    Taps taps;
    taps.first.resize(out_size);
    taps.weights.resize(out_size);
    for (int i = 0; i < out_size; ++i) {
        const double center = (i + 0.5) * scale;
        const int lo = std::max(0, int(std::floor(center - support)));
        const int hi = std::min(in_size, int(std::ceil(center + support)));
        std::vector<float>& w = taps.weights[i];
        double total = 0.0;
        std::vector<double> raw;
        for (int j = lo; j < hi; ++j) {
            const double value = lanczos((j + 0.5 - center) / filter_scale);
            raw.push_back(value);
            total += value;
        }
        w.reserve(raw.size());
        for (const double value : raw) {
            w.push_back(float(total != 0.0 ? value / total : 0.0));
        }
        taps.first[i] = lo;
    }
    return taps;
}

unsigned char clamp_byte(float value) {
    return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

long long round_half_even(double value) {
    const double floor = std::floor(value);
    const double rest = value - floor;
    const auto low = static_cast<long long>(floor);
    if (rest > 0.5) {
        return low + 1;
    }
    if (rest < 0.5) {
        return low;
    }
    return low % 2 == 0 ? low : low + 1;
}

QSize scaled_size(QSize size, int max_edge) {
    const int w = size.width();
    const int h = size.height();
    const double scale = double(max_edge) / double(std::max({w, h, 1}));
    if (scale >= 1.0) {
        return size;
    }
    return QSize(int(std::max(1LL, round_half_even(w * scale))),
                 int(std::max(1LL, round_half_even(h * scale))));
}

QImage lanczos_resize(const QImage& image, QSize size) {
    if (image.isNull() || size.isEmpty()) {
        return {};
    }
    const QImage source = image.convertToFormat(QImage::Format_RGB888);
    const int in_w = source.width();
    const int in_h = source.height();
    const int out_w = size.width();
    const int out_h = size.height();

    // Rows first into a float buffer, then columns.
    const Taps across = taps_for(in_w, out_w);
    std::vector<float> middle(std::size_t(out_w) * in_h * 3);
    for (int y = 0; y < in_h; ++y) {
        const uchar* row = source.constScanLine(y);
        float* out = &middle[std::size_t(y) * out_w * 3];
        for (int x = 0; x < out_w; ++x) {
            float r = 0, g = 0, b = 0;
            const uchar* p = row + std::size_t(across.first[x]) * 3;
            for (const float w : across.weights[x]) {
                r += w * p[0];
                g += w * p[1];
                b += w * p[2];
                p += 3;
            }
            out[x * 3] = r;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = b;
        }
    }
    const Taps down = taps_for(in_h, out_h);
    QImage result(out_w, out_h, QImage::Format_RGB888);
    for (int y = 0; y < out_h; ++y) {
        uchar* row = result.scanLine(y);
        const std::vector<float>& weights = down.weights[y];
        for (int x = 0; x < out_w; ++x) {
            float r = 0, g = 0, b = 0;
            const float* p = &middle[(std::size_t(down.first[y]) * out_w + x) * 3];
            for (const float w : weights) {
                r += w * p[0];
                g += w * p[1];
                b += w * p[2];
                p += std::size_t(out_w) * 3;
            }
            row[x * 3] = clamp_byte(r);
            row[x * 3 + 1] = clamp_byte(g);
            row[x * 3 + 2] = clamp_byte(b);
        }
    }
    return result;
}

}  // namespace pet::vision
