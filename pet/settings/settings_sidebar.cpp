#include "pet/settings/settings_sidebar.h"

#include <algorithm>

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtCore/QVariantList>
#include <QtWidgets/QLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include "pet/menu/vector_icons.h"

namespace pet::settings {

const QString SAVE_EXIT_TOOLTIP = QStringLiteral(
    "写入设置并关闭窗口。直接关窗（X 或 Esc）同样会保存；「音效总开关」「点击音效」这类开关改一下"
    "就会立刻写盘；写入失败时会问你是继续编辑，还是放弃未保存的改动并关闭。");

SettingsSidebarPane::SettingsSidebarPane(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("sidebarPane"));
    setFixedWidth(SIDEBAR_MIN_WIDTH);
    // A child of the pane: it dies with it and never fires on a dead pane.
    fit_timer_ = new QTimer(this);
    fit_timer_->setSingleShot(true);
    fit_timer_->setInterval(0);
    connect(fit_timer_, &QTimer::timeout, this, &SettingsSidebarPane::fit_width);
}

bool SettingsSidebarPane::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::Show:
            // Changing the fixed width while a new style sheet is applied
            // would re-enter the toolkit's style and layout invalidation.
            if (!fit_timer_->isActive()) {
                fit_timer_->start();
            }
            break;
        default:
            break;
    }
    return QFrame::event(event);
}

void SettingsSidebarPane::fit_width() {
    const QLayout* pane_layout = layout();
    if (!pane_layout) {
        return;
    }
    const int border = std::max(0, width() - contentsRect().width());
    const QMargins margins = pane_layout->contentsMargins();
    const int wanted = std::max(SIDEBAR_MIN_WIDTH, sidebar_content_width(pane_layout) +
                                                       margins.left() + margins.right() + border);
    if (wanted != maximumWidth()) {
        setFixedWidth(wanted);
    }
}

int sidebar_content_width(const QLayout* layout) {
    int widest = 0;
    for (int i = 0; i < layout->count(); ++i) {
        const QWidget* widget = layout->itemAt(i)->widget();
        if (!widget || widget->isHidden() ||
            widget->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding) {
            continue;
        }
        widest = std::max(widest, widget->sizeHint().width());
    }
    return widest;
}

QListWidgetItem* settings_sidebar_item(QWidget* host, const QString& label,
                                       const QString& icon_name) {
    auto* item = new QListWidgetItem(label);
    item->setIcon(pet::menu::vector_widget_icon(host, icon_name, SIDEBAR_ICON_SIZE));
    item->setData(THEMED_ICON_ROLE, QVariantList{icon_name, SIDEBAR_ICON_SIZE});
    // Width 0: the view gives the item its own width (an invalid size would
    // clear the hint).
    item->setSizeHint(QSize(0, SIDEBAR_ROW_HEIGHT));
    return item;
}

QPushButton* settings_save_exit_button(QWidget* pane, std::function<void()> on_click) {
    auto* button = new QPushButton(QStringLiteral("保存并退出"), pane);
    button->setObjectName(QStringLiteral("saveAndExit"));
    button->setIcon(pet::menu::vector_widget_icon(button, QStringLiteral("save"), 16));
    button->setToolTip(SAVE_EXIT_TOOLTIP);
    button->setAutoDefault(false);
    button->setDefault(false);
    QObject::connect(button, &QPushButton::clicked, button,
                     [on_click = std::move(on_click)] { on_click(); });
    return button;
}

}  // namespace pet::settings
