#include "pet/chat_windows/enter_to_send.h"

#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>

namespace pet::chat_windows {

bool EnterToSend::sends(const QEvent* event) {
    if (event->type() == QEvent::InputMethod) {
        const auto* im = static_cast<const QInputMethodEvent*>(event);
        if (!im->preeditString().isEmpty())
            composing_ = true;
        else if (!im->commitString().isEmpty())
            composing_ = false;
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    return enter && !(key->modifiers() & Qt::ShiftModifier) && !composing_;
}

}  // namespace pet::chat_windows
