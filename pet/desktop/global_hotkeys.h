// The system-wide hotkeys: three actions a user can bind to one key
// combination each. The pet windows never take the keyboard focus, so the
// combinations are grabbed from the desktop, and a press reaches the action
// on the next turn of the event loop, never inside the native event.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/hotkey_text.h"

class QObject;

namespace pet::platform {
class NativeWindowApi;
class HotkeyPressFilter;
}  // namespace pet::platform

namespace pet::desktop {

// The actions and their order live with the binding text, where the
// settings page reads them too; the index gives the registration id.
using hotkeys::HOTKEY_ACTIONS;
using hotkeys::HotkeyAction;
inline constexpr int HOTKEY_ID_BASE = 42448;

inline constexpr std::string_view HOTKEY_UNPARSED_REASON = "无法识别这个组合键";
inline constexpr std::string_view HOTKEY_TAKEN_REASON = "注册失败：这个组合键可能已被其他程序占用";

struct HotkeyFailure {
    std::string action;
    std::string text;
    std::string reason;
};

// Registers, unregisters and dispatches the bindings. Registrations are
// per process on the desktop, so the shell makes exactly one.
class GlobalHotkeyService {
  public:
    using Bindings = std::map<std::string, std::string, std::less<>>;
    using Callbacks = std::map<std::string, std::function<void()>, std::less<>>;

    // Without `api` (no desktop to grab from) nothing registers and nothing
    // fails.
    explicit GlobalHotkeyService(platform::NativeWindowApi* api);
    ~GlobalHotkeyService();
    GlobalHotkeyService(const GlobalHotkeyService&) = delete;
    GlobalHotkeyService& operator=(const GlobalHotkeyService&) = delete;

    bool supported() const { return api_ != nullptr; }
    bool installed() const { return installed_; }
    // Starts listening to the desktop's key presses; once.
    bool install();
    // Unregisters everything and stops listening; false when not installed.
    bool uninstall();

    // Makes the registrations match `bindings` (action id → text): a
    // binding whose combination is unchanged keeps its grab, every other
    // old grab goes before any new one is made, so a changed binding never
    // stays alive under its old combination. Returns what did not register.
    std::vector<HotkeyFailure> apply(const Bindings& bindings, Callbacks callbacks);
    void clear();
    // Action id → canonical text of what the desktop accepted.
    Bindings active_bindings() const { return active_; }

    // A press of hotkey `id`: true when it is ours (then consumed; its
    // callback runs on the next turn of the event loop when it has one).
    bool dispatch(int hotkey_id);

  private:
    void unregister_id(int hotkey_id);

    platform::NativeWindowApi* api_;
    bool installed_ = false;
    std::map<int, std::string> ids_;
    Bindings active_;
    Callbacks callbacks_;
    std::unique_ptr<platform::HotkeyPressFilter> filter_;
    // Receiver of the deferred callbacks: none runs after the service went.
    std::unique_ptr<QObject> context_;
};

// What the hotkeys read and run, supplied by the program.
struct HotkeyWiring {
    // The configured text of a configuration key.
    std::function<std::string(std::string_view key)> binding;
    std::function<bool()> vision_active;
    // Action id → handler.
    GlobalHotkeyService::Callbacks handlers;
};

// The program's hotkeys: `install` runs at start and after every
// configuration change, so it only changes the grabs whose binding changed.
class GlobalHotkeys {
  public:
    GlobalHotkeys(platform::NativeWindowApi* api, HotkeyWiring wiring);
    void install();
    void unregister();
    GlobalHotkeyService* service() const { return service_.get(); }

  private:
    platform::NativeWindowApi* api_;
    HotkeyWiring wiring_;
    std::unique_ptr<GlobalHotkeyService> service_;
};

}  // namespace pet::desktop
