// The text form of a global hotkey binding: one readable line such as
// "Ctrl+Alt+P", parsed into Win32 modifier bits and a virtual-key code and
// spelled one canonical way. Pure functions: the configuration cleaner and
// the settings page use the same grammar as the hotkey service.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QtCore/QString>

#include "pet/base/json_dialect.h"

namespace pet::hotkeys {

// Win32 modifier bits.
inline constexpr unsigned MOD_ALT = 1;
inline constexpr unsigned MOD_CONTROL = 2;
inline constexpr unsigned MOD_SHIFT = 4;
inline constexpr unsigned MOD_WIN = 8;
// Added at registration only, never part of a stored binding.
inline constexpr unsigned MOD_NOREPEAT = 16384;

// The actions a user can bind, in this order, each with the configuration
// key that holds its binding and its label.
struct HotkeyAction {
    std::string_view id;
    std::string_view config_key;
    std::string_view label;
    // Exists only while the vision module is active.
    bool vision = false;
};
inline constexpr std::array<HotkeyAction, 3> HOTKEY_ACTIONS = {{
    {"open_chat", "hotkey_open_chat", "AI 对话", false},
    {"look_screen", "hotkey_look_screen", "看看屏幕", true},
    {"screen_capture", "hotkey_screen_capture", "截图提问", true},
}};

// The longest text that can be a binding.
inline constexpr int MAX_HOTKEY_CHARS = 64;

struct Hotkey {
    unsigned modifiers = 0;
    unsigned virtual_key = 0;
    bool operator==(const Hotkey&) const = default;
};

// The modifiers and the one key of a binding text, or nothing. At least one
// modifier is required: a bare key would take that key from every program.
std::optional<Hotkey> parse(const QString& text);

// Canonical text of a combination ("Ctrl", "Alt", "Shift", "Win" in that
// order, then the key's name, joined by "+"), or nothing for an unknown key
// or when none of the four modifier bits is set.
std::optional<QString> canonical(unsigned modifiers, unsigned virtual_key);

// The canonical text, or "" (unbound) when the text does not parse.
QString normalize(const QString& text);
// Any configuration value: text is normalised, anything else is unbound.
QString normalize(const pet::json::Json& value);

// Canonical text of registered bits (the no-repeat bit ignored), for logs.
std::optional<QString> from_win32(unsigned modifiers, unsigned virtual_key);

// The normalised text, or "未设置" when unbound.
QString display(const QString& text);

}  // namespace pet::hotkeys
