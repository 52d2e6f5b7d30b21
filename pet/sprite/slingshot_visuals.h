// How a slingshot aim looks: the band and the fading arc of dots, and the
// pixels they may touch, for the window's dirty region.
#pragma once

#include <QColor>
#include <QRect>
#include <QRegion>

#include <optional>

#include "pet/motion/slingshot.h"

class QPainter;

namespace pet::sprite {

inline constexpr QColor BAND_RGBA{104, 174, 196, 105};
inline constexpr QColor TRAJECTORY_RGB{104, 174, 196};
// Alpha of the nearest dot; the farthest fades to 0.
inline constexpr int TRAJECTORY_ALPHA = 150;
// Dot radii at scale 1, nearest and farthest.
inline constexpr double TRAJECTORY_RADIUS = 2.8;
inline constexpr double TRAJECTORY_RADIUS_MIN = 1.45;
// Slack around every shape in the dirty region: antialiased edges and the
// band's square caps reach a little past the exact geometry.
inline constexpr int VISUAL_MARGIN = 3;

// The band's box and one small square per dot, grown by VISUAL_MARGIN, each
// dropped when it misses `clip` and cut to it; never the box of the whole
// arc, which a fast launch stretches far past the window.
QRegion aim_visual_region(const motion::AimGeometry& geometry, double scale,
                          const std::optional<QRect>& clip = std::nullopt);

// The band, then the dots in flight order, fading and shrinking; the
// painter's state is kept.
void paint_aim(QPainter& painter, const motion::AimGeometry& geometry, double scale);

}  // namespace pet::sprite
