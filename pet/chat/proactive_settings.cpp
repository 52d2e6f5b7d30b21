#include "pet/chat/proactive_settings.h"

#include <cmath>

#include "pet/base/config_value_rules.h"

namespace pet::chat {

using pet::json::Json;

namespace {

const Json* field(const Json& raw, const char* key) {
    if (!raw.is_object()) {
        return nullptr;
    }
    const auto it = raw.find(key);
    if (it == raw.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

void read_flag(const Json& raw, const char* key, bool& out) {
    if (const Json* value = field(raw, key)) {
        out = pet::config::is_truthy(*value);
    }
}

// A stored value that is no number takes the key's own fallback, not the
// preset's: the preset only fills keys the group lacks.
double read_number(const Json& raw, const char* key, double current, double fallback,
                   double minimum, double maximum) {
    const Json* value = field(raw, key);
    return value ? pet::config::float_or_default(*value, fallback, minimum, maximum) : current;
}

void read_int(const Json& raw, const char* key, int& out, int fallback, double minimum,
              double maximum) {
    // Halves go to the even integer, as the stored numbers were always rounded.
    out = static_cast<int>(std::nearbyint(read_number(raw, key, out, fallback, minimum, maximum)));
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

std::vector<std::string> whitelist_of(const Json& value) {
    std::vector<std::string> out;
    if (!value.is_array()) {
        return out;
    }
    for (const Json& item : value) {
        if (std::string rule = trimmed(pet::config::value_as_text(item)); !rule.empty()) {
            out.push_back(std::move(rule));
        }
    }
    return out;
}

}  // namespace

const ProactivePreset* find_proactive_preset(std::string_view id) {
    for (const ProactivePreset& preset : PRESET_DEFAULTS) {
        if (preset.id == id) {
            return &preset;
        }
    }
    return nullptr;
}

ProactiveConfig effective_proactive_config(const Json& raw) {
    ProactiveConfig out;
    if (const Json* preset = field(raw, "preset")) {
        const std::string id = lowered(trimmed(pet::config::value_as_text(*preset)));
        out.preset = id == "custom" || find_proactive_preset(id) ? id : std::string("balanced");
    }
    if (const ProactivePreset* preset = find_proactive_preset(out.preset)) {
        out.dwell_seconds = preset->dwell_seconds;
        out.cooldown_minutes = preset->cooldown_minutes;
        out.daily_cap = preset->daily_cap;
    }
    read_flag(raw, "enabled", out.enabled);
    read_flag(raw, "dry_run", out.dry_run);
    read_flag(raw, "allow_when_mouse_through", out.allow_when_mouse_through);
    read_flag(raw, "require_idle", out.require_idle);
    read_flag(raw, "prefer_free_provider", out.prefer_free_provider);
    read_flag(raw, "pre_cue", out.pre_cue);
    if (const Json* whitelist = field(raw, "whitelist")) {
        out.whitelist = whitelist_of(*whitelist);
    }
    const ProactiveConfig factory;
    read_int(raw, "dwell_seconds", out.dwell_seconds, factory.dwell_seconds, 15, 600);
    read_int(raw, "daily_cap", out.daily_cap, factory.daily_cap, 1, 9999);
    read_int(raw, "min_request_interval_seconds", out.min_request_interval_seconds,
             factory.min_request_interval_seconds, 30, 3600);
    read_int(raw, "change_threshold", out.change_threshold, factory.change_threshold, 0, 32);
    read_int(raw, "min_idle_seconds", out.min_idle_seconds, factory.min_idle_seconds, 0, 3600);
    out.cooldown_minutes = read_number(raw, "cooldown_minutes", out.cooldown_minutes,
                                       factory.cooldown_minutes, 0.5, 120.0);
    if (!out.require_idle) {
        out.min_idle_seconds = 0;
    }
    return out;
}

}  // namespace pet::chat
