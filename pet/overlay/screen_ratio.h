// Pet positions as fractions of a screen, and the physical coordinates that
// join windows of different pixel ratios. Plain functions over the sprite's
// rectangles: the shell takes a fraction before any rectangle changes and
// writes the position only after, since a bounds change clamps at once.
//
// A fraction is where the body centre lies inside a rectangle; values
// outside 0..1 are valid (a pet half off its screen).
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <vector>

#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

// What every position save writes for a pet.
struct SpriteGeometry {
    double rx = 0.0;
    double ry = 0.0;
    double scale = 1.0;
    // Absent for a facing that is neither left nor right.
    std::optional<motion::Facing> facing;
};

// The centre of the body box, else of the whole sprite.
QPointF body_centre(const sprite::PetSprite& sprite);
// Nothing for a rectangle of non-positive width or height: no ratio is
// ever taken against an empty rectangle, so none is infinite.
std::optional<QPointF> body_ratio(const sprite::PetSprite& sprite, const QRect& rect);
// The top-left that puts a body of `body` (offset `body_offset` from the
// sprite's top-left) with its centre at (rx, ry) of `bounds`.
QPointF pos_from_ratios(double rx, double ry, const QSizeF& body, const QPointF& body_offset,
                        const QRectF& bounds);

// The sprite top-left that puts its body centre at `ratio` of `rect`,
// whatever the body's offset inside the canvas.
QPointF pos_from_ratios(const sprite::PetSprite& sprite, const QPointF& ratio, const QRect& rect);
// Through set_pos, which clamps; true when the position really changed.
bool place_body_ratio(sprite::PetSprite& sprite, const QPointF& ratio, const QRect& rect);
// False, untouched, when either rectangle is empty.
bool remap_sprite_ratio(sprite::PetSprite& sprite, const QRect& from, const QRect& to);
std::optional<SpriteGeometry> sprite_geometry(const sprite::PetSprite& sprite, const QRect& rect);

// One window in physical pixels: where its top-left lies, its logical size
// and its pixel ratio (0 counts as 1).
struct PhysicalWindow {
    QPoint origin;
    QSize logical_size;
    double dpr = 1.0;
};

// A screen's logical geometry keeps its native origin and scales only its
// size, so a window's physical top-left is that origin plus the offset
// inside the screen times the ratio.
QPoint physical_origin(const QPoint& window_top_left, const QRect& screen_geometry, double dpr);
// Window-local logical point of `from` seen in `to`'s local coordinates.
QPointF map_between_windows(const QPointF& local, const PhysicalWindow& from,
                            const PhysicalWindow& to);
// The bounding box of every window's physical area in the source window's
// local units; nothing when degenerate. Logical rectangles of windows with
// different ratios cannot be united: a 1920-px screen at ratio 2 is 960
// logical pixels wide.
std::optional<QRectF> drag_domain_local(const std::vector<PhysicalWindow>& windows,
                                        std::size_t source);
// The first window other than `source` whose physical area (whole pixels)
// holds the source-local point.
std::optional<std::size_t> window_at_physical(const std::vector<PhysicalWindow>& windows,
                                              std::size_t source, const QPointF& local);

// Whether the host set misses the wanted form. Per screen, by which screens
// have a host (not how many hosts exist), so a half-built set keeps asking
// for a repair.
bool topology_needs_reconcile(bool want_multi, bool applied_multi,
                              const std::vector<bool>& screen_has_host);

}  // namespace pet::overlay
