// Where a chat window opens beside the pet: the four candidate points
// around the pet, clamping into the screen's work area and the choice that
// covers the pet least. Rectangles follow Qt's inclusive edges.
#pragma once

#include <array>

#include <QPoint>
#include <QRect>
#include <QSize>

namespace pet::chat_windows {

// The free space between window and pet.
inline constexpr int CHAT_WINDOW_PET_GAP = 14;

// Top-left points right of, left of, below and above the pet, in that
// order, each exactly `gap` px away from it.
std::array<QPoint, 4> candidate_points_near_pet(const QRect& pet_rect, const QSize& size,
                                                int gap = CHAT_WINDOW_PET_GAP);

// The point moved so that the window lies inside `available` as far as it
// fits; a window larger than the area aligns to its left or top edge.
QPoint clamp_point(const QPoint& point, const QSize& size, const QRect& available);

// The first candidate whose window lies wholly inside `available`; when none
// does, the clamped candidate that overlaps the pet least, then moved least,
// then first in order.
QPoint best_position_near_pet(const QRect& pet_rect, const QSize& size, const QRect& available,
                              int gap = CHAT_WINDOW_PET_GAP);

// The modern window's width on a work area: narrowed on areas below
// 1000 px so that it leaves 140 px, never below its minimum width.
int modern_chat_width_for_work_area(int window_width, int work_area_width, int minimum_width = 560);

}  // namespace pet::chat_windows
