#include "pet/platform/hotkey_press_filter.h"

#include <xcb/xcb.h>

#include <utility>

#include "pet/platform/native_window_x11.h"

namespace pet::platform {

HotkeyPressFilter::HotkeyPressFilter(std::function<void(int)> pressed)
    : pressed_(std::move(pressed)) {}

bool HotkeyPressFilter::nativeEventFilter(const QByteArray& event_type, void* message,
                                          qintptr* /*result*/) {
    if (event_type != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    auto* api = dynamic_cast<X11NativeWindowApi*>(desktop_native_window_api());
    if (api == nullptr) {
        return false;
    }
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    const int id = api->hotkey_id_of(press->detail, press->state);
    if (id < 0) {
        return false;
    }
    if (pressed_) {
        pressed_(id);
    }
    return true;
}

}  // namespace pet::platform
