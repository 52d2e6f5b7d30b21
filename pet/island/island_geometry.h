// Where the capsule stands: the edge a drop docks at, the strip at that
// edge, the peek that slides out of it and the clamp into a screen's
// available area. Integer rectangles with inclusive right and bottom, as
// the toolkit counts them.
#pragma once

#include <optional>
#include <string>

namespace pet::island {

inline constexpr int CAPSULE_HEIGHT = 44;
inline constexpr int EDGE_MARGIN = 16;
inline constexpr int DOCK_THRESHOLD = 40;
inline constexpr int STRIP_THICKNESS = 16;
inline constexpr int STRIP_SIDE = 64;
inline constexpr int DEFAULT_FREE_X = 100;
inline constexpr int DEFAULT_FREE_Y = 100;

struct IRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int right() const { return x + w - 1; }
    int bottom() const { return y + h - 1; }
    bool contains(int px, int py) const {
        return px >= x && px <= right() && py >= y && py <= bottom();
    }
    bool operator==(const IRect&) const = default;
};

enum class DockEdge { None, Top, Bottom, Left, Right };

// A word outside the five reads as none.
DockEdge dock_edge_from_word(const std::string& word);
const char* dock_edge_word(DockEdge edge);

struct DockChoice {
    DockEdge edge = DockEdge::None;
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

// The nearest edge within the threshold; ties go top, bottom, left, right.
DockChoice dock_edge_for(const IRect& rect, const IRect& available, int threshold = DOCK_THRESHOLD);

IRect strip_rect_for(const IRect& rect, DockEdge edge, const IRect& available);

IRect clamp_rect(const IRect& rect, const IRect& available);

// 16 px inside the top right of the available area.
IRect default_corner(const IRect& available, int width, int height);

// The picture of a docked window: the strip, or the capsule slid out.
enum class TargetKind { Strip, AtEdge, Free };

// The rectangle the window should take, from its current rectangle and
// its rest size. Strip and peek centre with the same whole-number formula,
// so a peek and a retract put the strip back exactly where it was.
IRect target_rect(TargetKind kind, const IRect& window, int rest_w, int rest_h, DockEdge edge,
                  const std::optional<IRect>& available);

}  // namespace pet::island
