// The line figures of the vector icons on a 16-unit grid, x to the right
// and y downwards. A figure strokes with the painter's pen; the few filled
// shapes fill with the pen's colour.
#pragma once

#include <utility>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

class QPainter;

namespace pet::menu {

using IconFigure = void (*)(QPainter&);
using IconFigureTable = std::vector<std::pair<const char*, IconFigure>>;

// The families, one file each: the menu's own entries, the panels and
// editing tools, and chat and media.
const IconFigureTable& menu_entry_icon_figures();
const IconFigureTable& panel_icon_figures();
const IconFigureTable& chat_media_icon_figures();

// Every name of the set, in table order.
const QStringList& vector_icon_names();
// The name's figure; any other name draws the plain circle.
void draw_vector_icon_figure(QPainter& painter, const QString& name);
void draw_plain_circle_figure(QPainter& painter);
// The cross shared by `remove` and `exit`.
void draw_cross_figure(QPainter& painter);

}  // namespace pet::menu
