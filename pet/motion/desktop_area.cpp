#include "pet/motion/desktop_area.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "pet/motion/motion_math.h"

namespace pet::motion {
namespace {

std::int64_t axis_distance(std::int64_t c, std::int64_t lo, std::int64_t hi) {
    if (c < lo) {
        return lo - c;
    }
    if (c > hi) {
        return c - hi;
    }
    return 0;
}

std::int64_t squared_distance(const QPoint& c, const QRect& r) {
    const std::int64_t dx = axis_distance(c.x(), r.left(), r.right());
    const std::int64_t dy = axis_distance(c.y(), r.top(), r.bottom());
    return dx * dx + dy * dy;
}

// The body's start along one axis inside [lo, hi_edge + 1 − size]; lo when
// the screen is smaller than the body.
double fit_axis(double start, double lo, double hi, double size) {
    const double upper = hi + 1.0 - size;
    if (upper < lo) {
        return lo;
    }
    return std::clamp(start, lo, upper);
}

// The parts of `rect` that no screen covers, as disjoint rectangles.
QList<QRect> uncovered_parts(const QRect& rect, const QList<QRect>& screens) {
    QList<QRect> parts;
    if (!rect.isEmpty()) {
        parts.push_back(rect);
    }
    for (const QRect& screen : screens) {
        QList<QRect> rest;
        for (const QRect& part : parts) {
            const QRect cut = part.intersected(screen);
            if (cut.isEmpty()) {
                rest.push_back(part);
                continue;
            }
            // Up to four pieces around the cut: full-width bands above and
            // below, then the sides between them.
            if (cut.top() > part.top()) {
                rest.push_back(
                    QRect(QPoint(part.left(), part.top()), QPoint(part.right(), cut.top() - 1)));
            }
            if (cut.bottom() < part.bottom()) {
                rest.push_back(QRect(QPoint(part.left(), cut.bottom() + 1),
                                     QPoint(part.right(), part.bottom())));
            }
            if (cut.left() > part.left()) {
                rest.push_back(
                    QRect(QPoint(part.left(), cut.top()), QPoint(cut.left() - 1, cut.bottom())));
            }
            if (cut.right() < part.right()) {
                rest.push_back(
                    QRect(QPoint(cut.right() + 1, cut.top()), QPoint(part.right(), cut.bottom())));
            }
        }
        parts = std::move(rest);
    }
    return parts;
}

}  // namespace

std::optional<DesktopArea> desktop_area_from(const QList<QRect>& available_areas) {
    if (available_areas.size() < 2) {
        return std::nullopt;
    }
    DesktopArea area;
    for (const QRect& r : available_areas) {
        if (r.width() <= 0 || r.height() <= 0) {
            return std::nullopt;
        }
        area.bounds = area.bounds.isNull() ? r : area.bounds.united(r);
    }
    area.screens = available_areas;
    return area;
}

QRect band_bounds(const DesktopArea& area, const QRect& body) {
    QList<QRect> vertical;    // screens under or over the body
    QList<QRect> horizontal;  // screens beside the body
    for (const QRect& s : area.screens) {
        if (s.right() >= body.left() && s.left() <= body.right()) {
            vertical.push_back(s);
        }
        if (s.bottom() >= body.top() && s.top() <= body.bottom()) {
            horizontal.push_back(s);
        }
    }
    if (vertical.isEmpty() && horizontal.isEmpty()) {
        return area.bounds;
    }
    if (vertical.isEmpty()) {
        vertical = horizontal;
    } else if (horizontal.isEmpty()) {
        horizontal = vertical;
    }
    int left = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    for (const QRect& s : horizontal) {
        left = std::min(left, s.left());
        right = std::max(right, s.right());
    }
    int top = std::numeric_limits<int>::max();
    int bottom = std::numeric_limits<int>::min();
    for (const QRect& s : vertical) {
        top = std::min(top, s.top());
        bottom = std::max(bottom, s.bottom());
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<QPoint> snap_to_nearest_screen(const QRect& body, const QList<QRect>& screens) {
    QList<QRect> valid;
    for (const QRect& s : screens) {
        if (s.width() > 0 && s.height() > 0) {
            valid.push_back(s);
        }
    }
    if (valid.isEmpty()) {
        return std::nullopt;
    }
    // Covered by all screens together, so a body across the seam of touching
    // screens is inside.
    if (uncovered_parts(body, valid).isEmpty()) {
        return std::nullopt;
    }
    const QPoint c = body.center();
    const QRect* nearest = &valid.front();
    std::int64_t best = squared_distance(c, *nearest);
    for (const QRect& s : valid) {
        const std::int64_t d = squared_distance(c, s);
        if (d < best) {
            best = d;
            nearest = &s;
        }
    }
    const double left =
        fit_axis(c.x() - body.width() / 2.0, nearest->left(), nearest->right(), body.width());
    const double top =
        fit_axis(c.y() - body.height() / 2.0, nearest->top(), nearest->bottom(), body.height());
    return QPoint(truncate_to_int(left), truncate_to_int(top));
}

int clamp_span(int value, int lo, int hi, int span) {
    const std::int64_t upper = static_cast<std::int64_t>(hi) - span + 1;
    if (upper < lo) {
        return lo;
    }
    return static_cast<int>(std::clamp<std::int64_t>(value, lo, upper));
}

}  // namespace pet::motion
