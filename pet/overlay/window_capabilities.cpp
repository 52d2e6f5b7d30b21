#include "pet/overlay/window_capabilities.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QString>

#include "pet/base/config_value_rules.h"
#include "pet/base/pet_scale.h"
#include "pet/config_schema/typed_read.h"
#include "pet/motion/physics.h"
#include "pet/sprite/sprite_collision_world.h"

namespace pet::overlay {

namespace {

using config::float_or_default;
using config::int_or_default;
using config::is_truthy;
using config::number_from_value;
using config::value_as_text;

json::Json value_of(const SettingReader& config, std::string_view key,
                    const json::Json& fallback = nullptr) {
    if (!config) {
        return fallback;
    }
    try {
        return config(key, fallback);
    } catch (const std::exception&) {
        return fallback;
    }
}

bool truth_of(const SettingReader& config, std::string_view key, bool fallback) {
    const json::Json value = value_of(config, key, fallback);
    return is_truthy(value);
}

// Missing, zero or not a number gives the default; the rest is clamped.
double nonzero_number(const json::Json& value, double fallback, double low, double high) {
    const std::optional<double> number = number_from_value(value);
    if (!number || std::isnan(*number) || *number == 0.0) {
        return fallback;
    }
    return std::clamp(*number, low, high);
}

}  // namespace

int pet_opacity_percent(const json::Json& value) {
    return static_cast<int>(
        int_or_default(value, PET_OPACITY_DEFAULT, PET_OPACITY_MIN, PET_OPACITY_MAX));
}

WindowCaps read_window_caps(const SettingReader& config) {
    WindowCaps caps;
    caps.user_mouse_through = truth_of(config, "mouse_through", false);
    caps.on_top = truth_of(config, "on_top", true);
    caps.lock_position = truth_of(config, "lock_position", false);
    caps.shift_drag = truth_of(config, "shift_drag", false);
    caps.opacity_percent =
        pet_opacity_percent(value_of(config, "pet_opacity", PET_OPACITY_DEFAULT));
    caps.auto_hide_fullscreen = truth_of(config, "auto_hide_fullscreen", true);
    caps.cursor_hidden_passthrough = truth_of(config, "cursor_hidden_passthrough", true);
    return caps;
}

HostBehaviourSettings read_host_behaviour_settings(const SettingReader& config) {
    HostBehaviourSettings settings;
    settings.no_move = truth_of(config, "no_move", false);
    settings.animation_gap_seconds =
        nonzero_number(value_of(config, "animation_gap_seconds", 0.0), 0.0, 0.0, 3600.0);
    const std::int64_t lead_ms =
        config::read_setting(SettingReader(config), config::keys::PREDICT_PREWARM_LEAD_MS);
    settings.predict_lead_s = static_cast<double>(lead_ms) / 1000.0;
    return settings;
}

void read_collision_tunables(const SettingReader& config, sprite::CollisionTunables& tunables) {
    auto clamped = [&](std::string_view key, double& target, double low, double high) {
        target = float_or_default(value_of(config, key), target, low, high);
    };
    clamped("collision_restitution", tunables.restitution, 0.0, 1.0);
    clamped("collision_friction", tunables.friction, 0.0, 0.3);
    clamped("collision_mass_scale", tunables.mass_scale, 0.5, 2.0);
    clamped("collision_impulse_cap", tunables.impulse_cap, 1000.0, 12000.0);
}

SettingReader sprite_view(json::Json profile, SettingReader main) {
    return [profile = std::move(profile), main = std::move(main)](
               std::string_view key, const json::Json& fallback) -> json::Json {
        if (profile.is_object()) {
            const auto found = profile.find(std::string(key));
            if (found != profile.end()) {
                return *found;
            }
        }
        return main ? main(key, fallback) : fallback;
    };
}

SpriteSettings read_sprite_settings(const json::Json& profile, const SettingReader& main) {
    const SettingReader view = sprite_view(profile, main);
    SpriteSettings settings;
    const json::Json strength = value_of(view, "throw_strength", motion::DEFAULT_THROW_STRENGTH);
    settings.throw_speed_cap =
        motion::throw_speed_cap(QString::fromStdString(value_as_text(strength)));
    settings.drag_physics = truth_of(view, "drag_physics", false);
    settings.drop_gravity = truth_of(view, "drop_gravity", false);
    const json::Json scale = value_of(view, "scale");
    settings.scale = (scale.is_string() && scale.get<std::string>().empty())
                         ? DEFAULT_PET_SCALE
                         : nonzero_number(scale, DEFAULT_PET_SCALE, 0.1, 4.0);
    settings.recycle_minutes =
        number_from_value(value_of(view, "ffmpeg_recycle_minutes", 10)).value_or(0.0);
    settings.playback_speed =
        config::read_setting(SettingReader(view), config::keys::PLAYBACK_SPEED);
    settings.collision_enabled = truth_of(view, "collision_enabled", true);
    return settings;
}

}  // namespace pet::overlay
