#include "pet/quick_chat/quick_chat_placement.h"

#include <algorithm>

namespace pet::quick_chat {

int top_above(const QRect& anchor, int height) {
    return anchor.top() - height - PET_GAP;
}

BubblePlacement place_bubble(const QRect& anchor, const QRect& available, const QSize& size,
                             bool capture_form) {
    const int w = size.width();
    const int h = size.height();
    BubblePlacement placed;
    int x = anchor.center().x() - w / 2;
    int y = top_above(anchor, h);
    if (y < available.top()) {
        y = anchor.bottom() + PET_GAP;
        placed.tail_up = true;
    }
    // The left edge wins when the area is narrower than the bubble.
    x = std::max(available.left() + EDGE_MARGIN, std::min(x, available.right() - w - EDGE_MARGIN));
    if (capture_form) {
        if (h <= available.height()) {
            y = std::max(available.top() + EDGE_MARGIN,
                         std::min(y, available.bottom() - h - EDGE_MARGIN));
        } else {
            y = available.top() + EDGE_MARGIN;
        }
    }
    placed.top_left = QPoint(x, y);
    return placed;
}

}  // namespace pet::quick_chat
