// Typed handles of the configuration keys that the program reads by value.
// A handle names its key and the type of its value; the key table builds
// the key's row from the handle, so the row exists and its default has the
// handle's type, and the row gives the default and the rule that
// read_setting (typed_read.h) applies. A caller never restates either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pet::config {

template <class T>
struct TypedKey {
    std::string_view name;
};

using FlagKey = TypedKey<bool>;
using NumberKey = TypedKey<double>;
using IntegerKey = TypedKey<std::int64_t>;
using TextKey = TypedKey<std::string>;

namespace keys {

// Pet identity and placement.
inline constexpr NumberKey SCALE{"scale"};
inline constexpr TextKey CHARACTER{"character"};

// New pets.
inline constexpr FlagKey SPAWN_INHERIT_SIZE{"spawn_inherit_size"};
inline constexpr NumberKey SPAWN_SCALE{"spawn_scale"};

// Window and desktop behaviour.
inline constexpr FlagKey ALLOW_CROSS_SCREEN{"allow_cross_screen"};
inline constexpr FlagKey STREAM_CAPTURE_MODE{"stream_capture_mode"};

// Animation and media.
inline constexpr FlagKey IDLE_LOW_FPS_ENABLED{"idle_low_fps_enabled"};
inline constexpr TextKey MEDIA_PREWARM{"media_prewarm"};
inline constexpr IntegerKey FIRST_FRAME_CACHE_MAX_MB{"first_frame_cache_max_mb"};
inline constexpr FlagKey EXPERIMENTAL_SHARED_DECODE{"experimental_shared_decode"};
inline constexpr NumberKey PLAYBACK_SPEED{"playback_speed"};
inline constexpr IntegerKey PREDICT_PREWARM_LEAD_MS{"predict_prewarm_lead_ms"};

// Motion, throwing and collision.
inline constexpr FlagKey SLINGSHOT_ENABLED{"slingshot_enabled"};
inline constexpr FlagKey GOLDEN_SPIN_ON_CLICK{"golden_spin_on_click"};
inline constexpr FlagKey GOLDEN_SPIN_DIRECT{"golden_spin_direct"};
inline constexpr FlagKey EDGE_PROBE_ENABLED{"edge_probe_enabled"};

// Quiet mode, notifications, hotkeys and system services.
inline constexpr FlagKey SYSTEM_NOTIFICATIONS_ENABLED{"system_notifications_enabled"};
inline constexpr FlagKey AUTOSTART_WANTED{"autostart_wanted"};

// Chat windows.
inline constexpr TextKey CHAT_UI_STYLE{"chat_ui_style"};
inline constexpr FlagKey ROLEPLAY_ENABLED{"roleplay_enabled"};
inline constexpr TextKey ROLEPLAY_SCENE{"roleplay_scene"};
inline constexpr TextKey ROLEPLAY_CAST{"roleplay_cast"};
inline constexpr TextKey MODERN_CHAT_BACKGROUND{"modern_chat_background"};
inline constexpr IntegerKey MODERN_CHAT_BACKGROUND_OPACITY{"modern_chat_background_opacity"};
inline constexpr TextKey MODERN_CHAT_BACKGROUND_FILL{"modern_chat_background_fill"};
inline constexpr IntegerKey MODERN_CHAT_CARD_OPACITY{"modern_chat_card_opacity"};

// Chat memory.
inline constexpr FlagKey CHAT_MEMORY_ENABLED{"chat_memory_enabled"};
inline constexpr FlagKey CHAT_MEMORY_AUTO_EXTRACT{"chat_memory_auto_extract"};
inline constexpr IntegerKey CHAT_MEMORY_EXTRACT_INTERVAL{"chat_memory_extract_interval"};

}  // namespace keys

}  // namespace pet::config
