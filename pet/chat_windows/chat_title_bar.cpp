#include "pet/chat_windows/chat_title_bar.h"

#include <QtGui/QMouseEvent>

namespace pet::chat_windows::modern {

ChatTitleBar::ChatTitleBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chat-title-bar"));
}

void ChatTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    drag_offset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void ChatTitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_offset_) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    window()->move(event->globalPosition().toPoint() - *drag_offset_);
    event->accept();
}

void ChatTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    drag_offset_.reset();
    QFrame::mouseReleaseEvent(event);
}

void ChatTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseDoubleClickEvent(event);
        return;
    }
    QWidget* frame = window();
    if (frame->isMaximized())
        frame->showNormal();
    else
        frame->showMaximized();
    event->accept();
}

}  // namespace pet::chat_windows::modern
