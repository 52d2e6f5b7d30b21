// The rules that place the composite windows over the screens, as plain
// functions over the screens' available areas and pixel ratios (global
// logical pixels), in the screen list's order.
//
// One window can have only one pixel ratio, so under mixed ratios a single
// window draws every screen but one at the wrong scale; and screens left of
// or above the primary report native-pixel origins with logical sizes once
// a ratio is not 1. Hence one window per screen exactly when cross-screen
// is allowed and the ratios are mixed or any is not 1 (on macOS also for two
// plain screens); otherwise one window, which shrinks to the home screen
// when it cannot span the screens correctly.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace pet::overlay {

inline constexpr int CORNER_MARGIN = 24;

struct ScreenFacts {
    QRect available;
    double dpr = 1.0;
};

// To 3 decimals; a zero or unusable ratio counts as 1.0.
double rounded_dpr(double dpr);
// The distinct rounded ratios, ascending.
std::vector<double> distinct_dprs(const std::vector<ScreenFacts>& screens);
bool mixed_dpr(const std::vector<ScreenFacts>& screens);
// At least two screens and some ratio other than 1.
bool scaled_multi_screen(const std::vector<ScreenFacts>& screens);
// The wanted mode: one window per screen.
bool wants_multi_window(bool cross_screen_allowed, const std::vector<ScreenFacts>& screens,
                        bool macos = false);
// The one-line notice for mixed ratios: the distinct rounded ratios,
// ascending, as in "[1.0, 2.0]".
QString mixed_dpr_notice(const std::vector<double>& dprs, bool multi_window);

// Union of the available areas; empty without screens.
QRect virtual_work_area(const std::vector<ScreenFacts>& screens);
// The single window's rectangle: the home screen's available area when the
// screens are scaled and one window per screen is not wanted, else the
// union of all available areas.
QRect desktop_bounds(const std::vector<ScreenFacts>& screens, std::optional<std::size_t> home,
                     bool multi_wanted);
// Where pets may stand, as (screen index, window-local rectangle). Screens
// other than home take part only when cross-screen is allowed and the
// ratios are not mixed. Per screen, not their union: offset screens leave
// gaps without a display.
std::vector<std::pair<std::size_t, QRect>> activity_rects(const std::vector<ScreenFacts>& screens,
                                                          std::size_t home,
                                                          bool cross_screen_allowed, bool multi,
                                                          const QPoint& window_origin);
// The screen whose available area holds the point (truncated), else the one
// with the nearest centre (the earlier on a tie); nothing without screens.
std::optional<std::size_t> screen_at_global(const std::vector<ScreenFacts>& screens,
                                            const QPointF& point);
// A rectangle of `size` on the bottom row of `bounds`, CORNER_MARGIN from
// its right edge.
QPoint default_corner_pos(const QRect& bounds, const QSize& size);

}  // namespace pet::overlay
