#include "pet/settings/refresh_settings_icons.h"

#include <QtCore/QVariantList>
#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include "pet/menu/vector_icons.h"
#include "pet/settings/settings_sidebar.h"

namespace pet::settings {
namespace {

struct IconRequest {
    QString name;
    int size = 0;
};

std::optional<IconRequest> request_of(const QVariant& value) {
    const QVariantList pair = value.toList();
    if (pair.size() != 2 || pair[0].toString().isEmpty()) {
        return std::nullopt;
    }
    return IconRequest{pair[0].toString(), pair[1].toInt()};
}

bool redraw_widget_icon(QWidget* widget) {
    const auto request = request_of(widget->property(pet::menu::THEMED_ICON_REQUEST));
    if (!request) {
        return false;
    }
    const QIcon icon = pet::menu::vector_widget_icon(widget, request->name, request->size);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        const QList<QAction*> actions = edit->actions();
        if (actions.isEmpty()) {
            return false;
        }
        actions.front()->setIcon(icon);
        return true;
    }
    return widget->setProperty("icon", icon);
}

}  // namespace

int refresh_settings_icons(QWidget* root) {
    int count = 0;
    QList<QWidget*> widgets{root};
    widgets += root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (redraw_widget_icon(widget)) {
            ++count;
        }
        auto* list = qobject_cast<QListWidget*>(widget);
        if (!list) {
            continue;
        }
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            if (const auto request = request_of(item->data(THEMED_ICON_ROLE))) {
                item->setIcon(pet::menu::vector_widget_icon(list, request->name, request->size));
                ++count;
            }
        }
    }
    return count;
}

}  // namespace pet::settings
