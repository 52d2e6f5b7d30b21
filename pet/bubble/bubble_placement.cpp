#include "pet/bubble/bubble_placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "pet/bubble/bubble_text_normalize.h"

namespace pet::bubble {

namespace {

// Breath canvas aspect 240 : 195.
QSize breath_size_with_factor(int width, double factor) {
    const double f = std::isnan(factor) ? 1.0 : std::max(0.0, factor);
    const int w = std::max(1, round_even(width * f));
    return {w, round_half_up(w * 195.0 / 240.0)};
}

long long overlap_area(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : (long long)common.width() * common.height();
}

}  // namespace

QRect bubble_rect_for_anchor(const QRect& anchor, const QSize& size, const QRect& available,
                             const QString& placement, int gap) {
    const int w = size.width();
    const int h = size.height();
    const int k = std::max(24, anchor.width() / 3);
    const QPoint centre = anchor.center();
    const int centred_x = centre.x() - w / 2;
    const int left_x = anchor.left() - w + k;
    const int right_x = anchor.right() - k;
    const int above_y = anchor.top() - h - gap;
    const int side_y = centre.y() - h / 2;

    QPoint preferred(centred_x, above_y);
    if (placement == QLatin1String("top_left")) {
        preferred = {left_x, above_y};
    } else if (placement == QLatin1String("top_right")) {
        preferred = {right_x, above_y};
    }
    const std::array<QPoint, 7> candidates = {
        preferred,
        QPoint(centred_x, above_y),
        QPoint(left_x, above_y),
        QPoint(right_x, above_y),
        QPoint(anchor.right() + gap, side_y),
        QPoint(anchor.left() - w - gap, side_y),
        QPoint(centred_x, anchor.bottom() + gap),
    };
    for (const QPoint& at : candidates) {
        const QRect rect(at, size);
        if (available.contains(rect) && !rect.intersects(anchor)) {
            return rect;
        }
    }
    QRect best;
    long long best_overlap = std::numeric_limits<long long>::max();
    for (const QPoint& at : candidates) {
        int x = std::max(at.x(), available.left());
        x = std::min(x, available.right() - w + 1);
        int y = std::max(at.y(), available.top());
        y = std::min(y, available.bottom() - h + 1);
        const QRect rect(QPoint(x, y), size);
        const long long overlap = overlap_area(rect, anchor);
        if (overlap < best_overlap) {
            best = rect;
            best_overlap = overlap;
        }
    }
    return best;
}

QSize breath_bubble_size_for_anchor(const QRect& anchor, double factor) {
    const int width = std::clamp(round_even(std::max(1, anchor.width()) * 0.82), 168, 216);
    return breath_size_with_factor(width, factor);
}

QSize breath_bubble_size_for_scale(double pet_scale, double factor) {
    const double p = std::isnan(pet_scale) ? 1.0 : std::clamp(pet_scale, 0.5, 1.0);
    return breath_size_with_factor(round_even(120 + 96 * p), factor);
}

}  // namespace pet::bubble
