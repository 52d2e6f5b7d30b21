#include "pet/island/island_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace pet::island {

namespace {

int floor_half(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// Top of a rectangle of height `h` whose centre is that of `window`.
int centred_top(const IRect& window, int h) {
    return window.y + floor_half(window.h) - floor_half(h);
}

}  // namespace

DockEdge dock_edge_from_word(const std::string& word) {
    if (word == "top") {
        return DockEdge::Top;
    }
    if (word == "bottom") {
        return DockEdge::Bottom;
    }
    if (word == "left") {
        return DockEdge::Left;
    }
    return word == "right" ? DockEdge::Right : DockEdge::None;
}

const char* dock_edge_word(DockEdge edge) {
    switch (edge) {
        case DockEdge::Top:
            return "top";
        case DockEdge::Bottom:
            return "bottom";
        case DockEdge::Left:
            return "left";
        case DockEdge::Right:
            return "right";
        default:
            return "none";
    }
}

DockChoice dock_edge_for(const IRect& rect, const IRect& available, int threshold) {
    DockChoice choice;
    choice.top = std::abs(rect.y - available.y);
    choice.bottom = std::abs(available.bottom() - rect.bottom());
    choice.left = std::abs(rect.x - available.x);
    choice.right = std::abs(available.right() - rect.right());
    const std::pair<int, DockEdge> order[] = {{choice.top, DockEdge::Top},
                                              {choice.bottom, DockEdge::Bottom},
                                              {choice.left, DockEdge::Left},
                                              {choice.right, DockEdge::Right}};
    auto best = order[0];
    for (const auto& item : order) {
        if (item.first < best.first) {
            best = item;
        }
    }
    choice.edge = best.first <= threshold ? best.second : DockEdge::None;
    return choice;
}

IRect strip_rect_for(const IRect& rect, DockEdge edge, const IRect& available) {
    switch (edge) {
        case DockEdge::Top:
            return {rect.x, available.y, rect.w, STRIP_THICKNESS};
        case DockEdge::Bottom:
            return {rect.x, available.bottom() - STRIP_THICKNESS + 1, rect.w, STRIP_THICKNESS};
        case DockEdge::Left:
        case DockEdge::Right: {
            const int x =
                edge == DockEdge::Left ? available.x : available.right() - STRIP_THICKNESS + 1;
            const int length = std::min(STRIP_SIDE, available.h);
            const int centre = rect.y + floor_half(rect.h);
            int y = centre - floor_half(length);
            y = std::max(available.y, std::min(y, available.bottom() - length + 1));
            return {x, y, STRIP_THICKNESS, length};
        }
        default:
            return rect;
    }
}

IRect clamp_rect(const IRect& rect, const IRect& available) {
    IRect out = rect;
    out.x = std::max(available.x, std::min(rect.x, available.right() - rect.w + 1));
    out.y = std::max(available.y, std::min(rect.y, available.bottom() - rect.h + 1));
    return out;
}

IRect default_corner(const IRect& available, int width, int height) {
    return {available.right() - width - EDGE_MARGIN, available.y + EDGE_MARGIN, width, height};
}

IRect target_rect(TargetKind kind, const IRect& window, int rest_w, int rest_h, DockEdge edge,
                  const std::optional<IRect>& available) {
    const IRect rest{window.x, window.y, rest_w, rest_h};
    if (!available) {
        return rest;
    }
    const IRect& area = *available;
    if (kind == TargetKind::Strip) {
        const IRect centred{window.x, centred_top(window, rest_h), rest_w, rest_h};
        return strip_rect_for(centred, edge, area);
    }
    IRect out = rest;
    if (kind == TargetKind::AtEdge) {
        switch (edge) {
            case DockEdge::Top:
                out.y = area.y;
                break;
            case DockEdge::Bottom:
                out.y = area.bottom() - rest_h + 1;
                break;
            case DockEdge::Left:
                out.x = area.x;
                out.y = centred_top(window, rest_h);
                break;
            case DockEdge::Right:
                out.x = area.right() - rest_w + 1;
                out.y = centred_top(window, rest_h);
                break;
            default:
                break;
        }
    }
    return clamp_rect(out, area);
}

}  // namespace pet::island
