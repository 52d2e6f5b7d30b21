#include "pet/chat_windows/chat_window_release.h"

#include <memory>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "pet/chat/chat_service.h"

namespace pet::chat_windows {

void release_window_when_idle(QWidget* window, chat::ChatService* service,
                              bool& release_scheduled) {
    if (release_scheduled)
        return;
    release_scheduled = true;
    const QPointer<QWidget> target(window);
    const QPointer<chat::ChatService> owned(service);
    auto released = std::make_shared<bool>(false);
    const auto running = [owned] { return owned && owned->has_running_workers(); };
    const auto release = [target, owned, released] {
        if (*released)
            return;
        *released = true;
        if (owned)
            owned->detach();
        if (target)
            target->deleteLater();
    };
    if (!running()) {
        release();
        return;
    }
    QObject::connect(service, &chat::ChatService::workers_ended, window, [running, release] {
        if (!running())
            release();
    });
    // A worker may have ended between the first test and the connection.
    if (!running())
        release();
}

}  // namespace pet::chat_windows
