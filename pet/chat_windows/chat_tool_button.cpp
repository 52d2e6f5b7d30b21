#include "pet/chat_windows/chat_tool_button.h"

#include <QtCore/QSize>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

#include "pet/menu/vector_icons.h"

namespace pet::chat_windows::modern {

void repolish_chat_widget(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QToolButton* make_chat_tool_button(QWidget* parent, const QString& object_name, const QString& icon,
                                   const QString& label, bool dark, int icon_size) {
    auto* button = new QToolButton(parent);
    button->setObjectName(object_name);
    button->setIcon(menu::vector_widget_icon(button, icon, icon_size));
    button->setIconSize(QSize(icon_size, icon_size));
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    if (dark)
        button->setProperty("modernDark", true);
    return button;
}

}  // namespace pet::chat_windows::modern
