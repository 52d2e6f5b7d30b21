// The chat windows' small widget helpers: a named vector icon button with
// its label as tool tip and accessible name, and the re-polish after a
// dynamic property changed.
#pragma once

#include <QtCore/QString>

class QToolButton;
class QWidget;

namespace pet::chat_windows::modern {

// Applies the style sheet again after a dynamic property changed.
void repolish_chat_widget(QWidget* widget);

// `dark` marks the button for the style sheet's dark variant (modernDark).
QToolButton* make_chat_tool_button(QWidget* parent, const QString& object_name, const QString& icon,
                                   const QString& label, bool dark = false, int icon_size = 16);

}  // namespace pet::chat_windows::modern
