// Key presses that stand for a registered system-wide hotkey, read from the
// toolkit's own X11 event stream: the grabs sit on the root window, which
// no toolkit window stands for, so nothing else would see them.
#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

namespace pet::platform {

class HotkeyPressFilter final : public QAbstractNativeEventFilter {
  public:
    // `pressed` gets the hotkey's id, inside the native event: it must not
    // open windows there.
    explicit HotkeyPressFilter(std::function<void(int hotkey_id)> pressed);
    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

  private:
    std::function<void(int)> pressed_;
};

}  // namespace pet::platform
