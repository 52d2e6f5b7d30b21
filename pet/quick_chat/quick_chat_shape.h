// The bubble's own surface: a rounded body with a small tail towards the
// pet, its shadow and outline in the pet's speech-bubble colours.
#pragma once

#include <QPainterPath>
#include <QRect>

class QPainter;

namespace pet::bubble {
struct BubbleStylePreset;
}  // namespace pet::bubble

namespace pet::quick_chat {

// The breathing style is rounder than its preset's own corners.
double corner_radius_of(const bubble::BubbleStylePreset& preset);

// Body and tail as one simplified outline inside a widget of `rect`.
QPainterPath bubble_surface(const QRect& rect, double radius, bool tail_up);

void paint_bubble(QPainter& painter, const QRect& rect, const bubble::BubbleStylePreset& preset,
                  bool tail_up);

}  // namespace pet::quick_chat
