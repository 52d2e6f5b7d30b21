// A composer's keys: Enter sends, Shift+Enter breaks the line, and while
// an input method is composing, Enter belongs to it.
#pragma once

class QEvent;

namespace pet::chat_windows {

class EnterToSend {
  public:
    // Follows the input method on every event of the input; true for a
    // key press that sends.
    bool sends(const QEvent* event);
    bool composing() const { return composing_; }

  private:
    bool composing_ = false;
};

}  // namespace pet::chat_windows
