#include "pet/island_chat/island_bubble_placement.h"

#include <algorithm>

namespace pet::island_chat {

IslandBubblePlacement place_at_island(const QRect& island, const QRect& available,
                                      const QSize& size) {
    const int w = size.width();
    const int h = size.height();
    IslandBubblePlacement placed;
    int x = island.center().x() - w / 2;
    int y = island.bottom() + ISLAND_GAP;
    if (y + h > available.bottom() + 1) {
        y = island.top() - h - ISLAND_GAP;
        placed.tail_up = false;
    }
    x = std::max(available.left() + ISLAND_EDGE_MARGIN,
                 std::min(x, available.right() - w - ISLAND_EDGE_MARGIN));
    y = std::max(available.top() + ISLAND_EDGE_MARGIN,
                 std::min(y, available.bottom() - h - ISLAND_EDGE_MARGIN));
    placed.top_left = QPoint(x, y);
    return placed;
}

}  // namespace pet::island_chat
