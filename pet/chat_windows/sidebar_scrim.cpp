#include "pet/chat_windows/sidebar_scrim.h"

#include <QtGui/QMouseEvent>

namespace pet::chat_windows::modern {

SidebarScrim::SidebarScrim(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("sidebar-scrim"));
    hide();
}

void SidebarScrim::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit clicked();
}

}  // namespace pet::chat_windows::modern
