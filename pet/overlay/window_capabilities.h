// What the configuration asks of the composite windows, of each screen's
// behaviour and collision world and of each pet, read with the limits the
// overlay applies: a missing or unreadable value gives the default, a
// number out of range is clamped, nothing here throws.
#pragma once

#include <cstdint>

#include "pet/base/json_dialect.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::sprite {
struct CollisionTunables;
}  // namespace pet::sprite

namespace pet::overlay {

inline constexpr int PET_OPACITY_DEFAULT = 100;
inline constexpr int PET_OPACITY_MIN = 10;
inline constexpr int PET_OPACITY_MAX = 100;

// The window-level settings every composite window gets alike.
struct WindowCaps {
    bool user_mouse_through = false;
    bool on_top = true;
    bool lock_position = false;
    bool shift_drag = false;
    int opacity_percent = PET_OPACITY_DEFAULT;
    bool auto_hide_fullscreen = true;
    bool cursor_hidden_passthrough = true;
};
WindowCaps read_window_caps(const SettingReader& config);

// A whole number of percent in 10..100; not a number gives 100.
int pet_opacity_percent(const json::Json& value);

// Each screen's behaviour controller.
struct HostBehaviourSettings {
    bool no_move = false;
    double animation_gap_seconds = 0.0;
    // Seconds; prediction runs while it is above zero.
    double predict_lead_s = 0.35;
};
HostBehaviourSettings read_host_behaviour_settings(const SettingReader& config);

// The four collision values from the configuration; a missing or unreadable
// one keeps the world's current value.
void read_collision_tunables(const SettingReader& config, sprite::CollisionTunables& tunables);

// One pet's settings from its own view: its slot profile first, the main
// configuration for what the profile lacks.
struct SpriteSettings {
    double throw_speed_cap = 0.0;
    bool drag_physics = false;
    bool drop_gravity = false;
    double scale = 0.72;
    // As stored; a value that is not a number switches recycling off.
    double recycle_minutes = 10.0;
    double playback_speed = 1.0;
    bool collision_enabled = true;
};
SpriteSettings read_sprite_settings(const json::Json& profile, const SettingReader& main);

// A pet's own view of the settings: the profile's value when it has the key,
// else the main configuration's.
SettingReader sprite_view(json::Json profile, SettingReader main);

}  // namespace pet::overlay
