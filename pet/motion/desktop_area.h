// Multi-screen geometry shared by both topologies: a snapshot of the screens'
// available areas, the band of screens a body may use, and snapping a body
// that hangs over a hole into the nearest screen. Rectangles are Qt integer
// rectangles (inclusive right and bottom).
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

namespace pet::motion {

struct DesktopArea {
    QRect bounds;          // union of all available areas
    QList<QRect> screens;  // each screen's available area, in Qt's screen order
};

// A snapshot from the given available areas: nothing with fewer than two
// screens or when any area is invalid (single-screen rules then apply).
std::optional<DesktopArea> desktop_area_from(const QList<QRect>& available_areas);

// Screens under the body decide floor and ceiling, the screens beside it the
// side walls, so a body may cross a seam but never settle in a hole.
QRect band_bounds(const DesktopArea& area, const QRect& body);

// New top-left of a body that is not wholly on the screens, moved into the
// nearest screen; nothing when the screens cover it or none is valid.
std::optional<QPoint> snap_to_nearest_screen(const QRect& body, const QList<QRect>& screens);

// `value` clamped so that a span fits in lo..hi (hi inclusive); lo when the
// range is smaller than the span.
int clamp_span(int value, int lo, int hi, int span);

}  // namespace pet::motion
