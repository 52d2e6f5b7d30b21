// Where the quick chat bubble stands next to its pet: above it with the
// tail down, below it with the tail up when there is no room above.
// Rectangles are Qt's (right and bottom are the last pixel inside).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace pet::quick_chat {

inline constexpr int PET_GAP = 8;
inline constexpr int EDGE_MARGIN = 4;

struct BubblePlacement {
    QPoint top_left;
    bool tail_up = false;
};

// The bubble's top when it stands above the pet.
int top_above(const QRect& anchor, int height);

// In the capture form the bubble is kept inside `available` vertically too;
// as a top-level window only sideways.
BubblePlacement place_bubble(const QRect& anchor, const QRect& available, const QSize& size,
                             bool capture_form);

}  // namespace pet::quick_chat
