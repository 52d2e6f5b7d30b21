#include "pet/menu/modern_check_layer.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

namespace pet::menu {

ModernCheckLayer::ModernCheckLayer(QMenu* menu) : QWidget(menu) {
    setObjectName(QStringLiteral("modernCheckLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void ModernCheckLayer::paintEvent(QPaintEvent*) {
    const auto* menu = qobject_cast<QMenu*>(parentWidget());
    if (!menu) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen tick(QColor("#ffffff"), 1.55, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (QAction* action : menu->actions()) {
        if (!action->isCheckable() || !action->isChecked() || !action->isVisible()) {
            continue;
        }
        const QRect row = menu->actionGeometry(action);
        const QPointF c(width() - 21.0, row.top() + row.height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor("#1677e8"));
        painter.drawEllipse(c, 6.5, 6.5);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(tick);
        const QPointF knee(c.x() - 1.2, c.y() + 2.4);
        painter.drawLine(QPointF(c.x() - 3.7, c.y()), knee);
        painter.drawLine(knee, QPointF(c.x() + 3.8, c.y() - 2.8));
    }
}

void install_modern_check_indicators(QMenu* menu) {
    if (!menu) {
        return;
    }
    auto* layer = new ModernCheckLayer(menu);
    QObject::connect(menu, &QMenu::aboutToShow, layer, [menu, layer] {
        // Placed once the menu has its final size.
        QTimer::singleShot(0, menu, [menu, layer] {
            layer->setGeometry(menu->rect());
            layer->show();
            layer->raise();
            layer->update();
        });
    });
    QObject::connect(menu, &QMenu::aboutToHide, layer, &QWidget::hide);
    for (QAction* action : menu->actions()) {
        if (QMenu* submenu = action->menu()) {
            install_modern_check_indicators(submenu);
        }
        if (action->isCheckable()) {
            QObject::connect(action, &QAction::toggled, layer, qOverload<>(&QWidget::update));
        }
    }
}

}  // namespace pet::menu
