#include "pet/menu/vector_icon_figures.h"

#include <QtCore/QHash>

#include "pet/menu/vector_icon_strokes.h"

namespace pet::menu {
namespace {

const QHash<QString, IconFigure>& figures_by_name() {
    static const QHash<QString, IconFigure> figures = [] {
        QHash<QString, IconFigure> all;
        for (const IconFigureTable* table :
             {&menu_entry_icon_figures(), &panel_icon_figures(), &chat_media_icon_figures()}) {
            for (const auto& [name, figure] : *table) {
                all.insert(QString::fromLatin1(name), figure);
            }
        }
        return all;
    }();
    return figures;
}

}  // namespace

const QStringList& vector_icon_names() {
    static const QStringList names = [] {
        QStringList all;
        for (const IconFigureTable* table :
             {&menu_entry_icon_figures(), &panel_icon_figures(), &chat_media_icon_figures()}) {
            for (const auto& entry : *table) {
                all << QString::fromLatin1(entry.first);
            }
        }
        return all;
    }();
    return names;
}

void draw_plain_circle_figure(QPainter& painter) {
    strokes::circle(painter, 8, 8, 5.5);
}

void draw_vector_icon_figure(QPainter& painter, const QString& name) {
    const IconFigure figure = figures_by_name().value(name, nullptr);
    if (figure) {
        figure(painter);
    } else {
        draw_plain_circle_figure(painter);
    }
}

}  // namespace pet::menu
