// The chat windows' small icon buttons: a named vector icon with its label
// as tool tip and accessible name.
#pragma once

#include <QtCore/QString>

class QToolButton;
class QWidget;

namespace pet::chat_windows::modern {

// `dark` marks the button for the style sheet's dark variant (modernDark).
QToolButton* make_chat_tool_button(QWidget* parent, const QString& object_name, const QString& icon,
                                   const QString& label, bool dark = false, int icon_size = 16);

}  // namespace pet::chat_windows::modern
