// The style sheet of a modern context menu, built from the appearance
// record and the colour choice already made.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "pet/menu/menu_appearance.h"

namespace pet::menu {

// The families written when the record asks for the system font.
QStringList system_font_stack();

// Text, selection, separator, disabled and panel rules of one menu. The
// 29 px right padding of every row reserves the check layer's slot.
QString modern_menu_stylesheet(const Json& appearance, bool dark);

}  // namespace pet::menu
