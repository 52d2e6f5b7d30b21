#include "pet/chat_windows/timeline_rows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace pet::chat_windows {

QString load_earlier_text(int hidden_count) {
    return QStringLiteral("加载更早消息（还有 %1 条）").arg(hidden_count);
}

QHBoxLayout* bubble_row(QWidget* bubble, bool from_user) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    if (from_user) {
        row->addStretch(1);
        row->addWidget(bubble);
    } else {
        row->addWidget(bubble);
        row->addStretch(1);
    }
    return row;
}

QPushButton* insert_load_earlier_row(QVBoxLayout& rows, QWidget* parent, int hidden_count) {
    auto* button = new QPushButton(load_earlier_text(hidden_count), parent);
    button->setObjectName(QStringLiteral("load-earlier-button"));
    button->setCursor(Qt::PointingHandCursor);
    // Enter belongs to the composer, never to this row.
    button->setAutoDefault(false);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(button);
    row->addStretch(1);
    rows.insertLayout(0, row);
    return button;
}

void drop_row(QLayoutItem* item, const RowDropped& dropped) {
    if (item == nullptr)
        return;
    if (QLayout* row = item->layout()) {
        while (QLayoutItem* inner = row->takeAt(0)) {
            if (QWidget* shown = inner->widget()) {
                if (dropped)
                    dropped(shown);
                shown->hide();
                // Later: the bubble may be the sender of the signal that
                // removes it (a retry).
                shown->deleteLater();
            }
            delete inner;
        }
    }
    delete item;
}

void drop_row_of(QVBoxLayout& rows, QWidget* bubble, const RowDropped& dropped) {
    for (int i = 0; i < rows.count(); ++i) {
        QLayout* row = rows.itemAt(i)->layout();
        if (row != nullptr && row->indexOf(bubble) >= 0) {
            drop_row(rows.takeAt(i), dropped);
            return;
        }
    }
}

void drop_all_rows(QVBoxLayout& rows, const RowDropped& dropped) {
    while (rows.count() > 1)
        drop_row(rows.takeAt(0), dropped);
}

void settle_rows(QVBoxLayout& rows) {
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    rows.activate();
}

bool scrolled_near_bottom(const QScrollBar& bar) {
    return bar.value() >= bar.maximum() - TIMELINE_NEAR_BOTTOM_PX;
}

}  // namespace pet::chat_windows
