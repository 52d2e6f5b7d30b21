// A closed chat window is deleted, but never while a worker thread of its
// chat service still runs: the release waits for the last one, detaches
// the service so no queued signal reaches the window, then deletes it.
#pragma once

class QWidget;

namespace pet::chat {
class ChatService;
}

namespace pet::chat_windows {

// Schedules the release once: `release_scheduled` is set by the first call
// and makes every later one do nothing. A service already gone counts as
// idle.
void release_window_when_idle(QWidget* window, chat::ChatService* service, bool& release_scheduled);

}  // namespace pet::chat_windows
