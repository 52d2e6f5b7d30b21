#include "pet/bubble/bubble_breath_geometry.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace pet::bubble {

namespace {

struct Segment {
    QPointF c1;
    QPointF c2;
    QPointF end;
};

// A closed outline of cubic segments given in unit coordinates of a box.
QPainterPath box_path(const QRectF& box, QPointF start, std::initializer_list<Segment> segments) {
    const auto at = [&](QPointF p) {
        return QPointF(box.x() + p.x() * box.width(), box.y() + p.y() * box.height());
    };
    QPainterPath path(at(start));
    for (const Segment& s : segments) {
        path.cubicTo(at(s.c1), at(s.c2), at(s.end));
    }
    path.closeSubpath();
    return path;
}

std::pair<double, double> reference_scale(const QSizeF& canvas) {
    return {std::max(0.01, canvas.width() / 240.0), std::max(0.01, canvas.height() / 195.0)};
}

QSizeF fitted(const QSizeF& image, const QSizeF& box) {
    if (image.isEmpty()) {
        return {0, 0};
    }
    return image.scaled(box, Qt::KeepAspectRatio);
}

}  // namespace

QPainterPath breath_main_bubble_path(const QSizeF& canvas) {
    const auto [sx, sy] = reference_scale(canvas);
    return box_path(QRectF(5 * sx, 4 * sy, 193 * sx, 163 * sy), {0.17, 0.06},
                    {{{0.43, -0.03}, {0.73, 0.01}, {0.89, 0.20}},
                     {{1.01, 0.35}, {1.01, 0.65}, {0.86, 0.83}},
                     {{0.67, 1.02}, {0.33, 1.02}, {0.13, 0.84}},
                     {{-0.02, 0.68}, {-0.04, 0.39}, {0.07, 0.22}},
                     {{0.09, 0.16}, {0.12, 0.10}, {0.17, 0.06}}});
}

QPainterPath breath_large_bubble_path(const QSizeF& canvas) {
    const auto [sx, sy] = reference_scale(canvas);
    const double w = canvas.width();
    const double h = canvas.height();
    return box_path(QRectF(w - 71 * sx, h - 58 * sy, 31 * sx, 29 * sy), {0.45, 0},
                    {{{0.72, -0.05}, {1.02, 0.28}, {0.94, 0.58}},
                     {{0.86, 0.91}, {0.38, 1.04}, {0.11, 0.78}},
                     {{-0.07, 0.55}, {0.12, 0.14}, {0.45, 0}}});
}

QPainterPath breath_small_bubble_path(const QSizeF& canvas) {
    const auto [sx, sy] = reference_scale(canvas);
    const double w = canvas.width();
    const double h = canvas.height();
    return box_path(QRectF(w - 39 * sx, h - 37 * sy, 14 * sx, 13 * sy), {0.40, 0},
                    {{{0.75, -0.03}, {1.03, 0.31}, {0.92, 0.62}},
                     {{0.78, 0.96}, {0.34, 1.04}, {0.08, 0.70}},
                     {{-0.05, 0.42}, {0.09, 0.10}, {0.40, 0}}});
}

BreathGeometry build_breath_geometry(const QSize& canvas, std::optional<QSize> image_size) {
    const QSizeF size(canvas);
    BreathGeometry geometry;
    const auto [sx, sy] = reference_scale(size);
    geometry.scale = std::min(sx, sy);
    geometry.main = breath_main_bubble_path(size);
    geometry.large = breath_large_bubble_path(size);
    geometry.small = breath_small_bubble_path(size);
    geometry.surface = geometry.main;
    geometry.surface.addPath(geometry.large);
    geometry.surface.addPath(geometry.small);
    if (image_size) {
        const QRectF b = geometry.main.boundingRect();
        const QRectF safe =
            b.adjusted(0.12 * b.width(), 0.12 * b.height(), -0.18 * b.width(), -0.15 * b.height());
        const QSizeF fit = fitted(QSizeF(*image_size), safe.size());
        geometry.image_rect = QRectF(QPointF(), fit);
        geometry.image_rect.moveCenter(safe.center());
        const double radius = std::max(7.0, 12.0 * geometry.scale);
        QPainterPath clip;
        clip.addRoundedRect(geometry.image_rect, radius, radius);
        geometry.image_clip = clip.intersected(geometry.main);
    }
    return geometry;
}

QPainterPath breath_water_path(const QRectF& m) {
    const double L = m.left(), T = m.top(), R = m.right(), B = m.bottom();
    const double W = m.width(), H = m.height();
    QPainterPath water(QPointF(L - 2, T + 0.48 * H));
    water.cubicTo(QPointF(L + 0.13 * W, T + 0.70 * H), QPointF(L + 0.30 * W, T + 0.88 * H),
                  QPointF(L + 0.52 * W, T + 0.90 * H));
    water.cubicTo(QPointF(L + 0.72 * W, T + 0.92 * H), QPointF(L + 0.90 * W, T + 0.82 * H),
                  QPointF(R + 2, T + 0.69 * H));
    water.lineTo(R + 4, B + 4);
    water.lineTo(L - 4, B + 4);
    water.closeSubpath();
    return water;
}

QPainterPath breath_highlight_path(const QRectF& m) {
    const double L = m.left(), T = m.top(), W = m.width(), H = m.height();
    QPainterPath highlight(QPointF(L + 0.70 * W, T + 0.14 * H));
    highlight.cubicTo(QPointF(L + 0.76 * W, T + 0.17 * H), QPointF(L + 0.82 * W, T + 0.23 * H),
                      QPointF(L + 0.85 * W, T + 0.27 * H));
    return highlight;
}

QPainterPath breath_glint_path(const QRectF& m) {
    const double L = m.left(), T = m.top(), W = m.width(), H = m.height();
    QPainterPath glint(QPointF(L + 0.875 * W, T + 0.30 * H));
    glint.lineTo(L + 0.92 * W, T + 0.35 * H);
    return glint;
}

std::optional<std::pair<int, int>> breath_chord_at(const QSize& canvas, int row) {
    const QPainterPath main = breath_main_bubble_path(QSizeF(canvas));
    QPainterPath band;
    band.addRect(QRectF(0, row - 0.5, canvas.width(), 1.0));
    const QRectF box = main.intersected(band).boundingRect();
    if (box.isEmpty()) {
        return std::nullopt;
    }
    int left = std::max(0, int(std::floor(box.left())) - 2);
    int right = std::min(canvas.width(), int(std::ceil(box.right())) + 2);
    const auto inside = [&](double x) { return main.contains(QPointF(x, row)); };
    while (left + 1 < right && !inside(left + 0.5)) {
        ++left;
    }
    while (left + 1 < right && !inside(right - 0.5)) {
        --right;
    }
    if (!inside(left + 0.5) || !inside(right - 0.5)) {
        return std::nullopt;
    }
    return std::make_pair(left, right);
}

}  // namespace pet::bubble
