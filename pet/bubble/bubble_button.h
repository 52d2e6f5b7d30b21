// One button of a button bubble: a rounded pill whose label is cut to its
// width, the full label in the tooltip.
#pragma once

#include <QPushButton>
#include <QString>

namespace pet::bubble {

inline constexpr int BUBBLE_BUTTON_MAX_W = 220;

// Labels from outside (model replies, aliases) are shown as plain text:
// an "&" is no shortcut and the tooltip is no markup.
QPushButton* make_bubble_button(const QString& label, QWidget* parent);

}  // namespace pet::bubble
