// The proactive screen watcher's settings as it runs with them: the stored
// `proactive_screen` record over the defaults and the chosen preset, with
// every number held inside the range the watcher can work with; and its
// companion memory file, which the settings window can clear.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::chat {

struct ProactivePreset {
    std::string_view id;
    int dwell_seconds;
    double cooldown_minutes;
    int daily_cap;
};

// quiet, balanced, active; "custom" is no preset of its own.
inline constexpr ProactivePreset PRESET_DEFAULTS[] = {
    {"quiet", 90, 10.0, 8},
    {"balanced", 45, 5.0, 15},
    {"active", 20, 3.0, 25},
};

// Null for "custom" and for anything unknown.
const ProactivePreset* find_proactive_preset(std::string_view id);

struct ProactiveConfig {
    bool enabled = false;
    bool dry_run = false;
    // One of the presets or "custom"; anything else counts as "balanced".
    std::string preset = "balanced";
    bool allow_when_mouse_through = true;
    std::vector<std::string> whitelist;
    int dwell_seconds = 45;
    bool require_idle = false;
    // 0 while `require_idle` is off.
    int min_idle_seconds = 30;
    double cooldown_minutes = 5.0;
    int daily_cap = 15;
    int min_request_interval_seconds = 60;
    int change_threshold = 8;
    bool prefer_free_provider = true;
    bool pre_cue = true;
};

// Defaults, then the preset's three numbers, then every stored field that
// is not null; a stored value that is not a number takes the key's factory
// value, numbers are clamped and integers rounded with halves to even, and
// a whitelist that is not a list is empty.
ProactiveConfig effective_proactive_config(const pet::json::Json& raw);

}  // namespace pet::chat
