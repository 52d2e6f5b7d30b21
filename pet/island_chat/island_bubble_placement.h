// Where the island's chat bubble stands: under the capsule with the tail
// up, or over it with the tail down when there is no room below (an island
// docked at the bottom edge). Rectangles are Qt's (right and bottom are the
// last pixel inside).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace pet::island_chat {

inline constexpr int ISLAND_GAP = 8;
inline constexpr int ISLAND_EDGE_MARGIN = 4;

struct IslandBubblePlacement {
    QPoint top_left;
    bool tail_up = true;
};

// Kept `ISLAND_EDGE_MARGIN` inside `available` both ways; where the area
// is too small, its left and top edges win.
IslandBubblePlacement place_at_island(const QRect& island, const QRect& available,
                                      const QSize& size);

}  // namespace pet::island_chat
