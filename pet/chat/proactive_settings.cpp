#include "pet/chat/proactive_settings.h"

#include <system_error>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"

namespace pet::chat {

using pet::json::Json;

namespace {

bool is_empty_value(const Json& value) {
    if (value.is_null()) {
        return true;
    }
    if (value.is_string()) {
        return pet::config::value_as_text(value).find_first_not_of(" \t\r\n") == std::string::npos;
    }
    return false;
}

const Json* field(const Json& raw, const char* key) {
    if (!raw.is_object()) {
        return nullptr;
    }
    const auto it = raw.find(key);
    if (it == raw.end() || is_empty_value(*it)) {
        return nullptr;
    }
    return &*it;
}

void read_flag(const Json& raw, const char* key, bool& out) {
    if (const Json* value = field(raw, key)) {
        out = pet::config::is_truthy(*value);
    }
}

void read_int(const Json& raw, const char* key, int& out, double minimum, double maximum) {
    const Json* value = field(raw, key);
    out = static_cast<int>(
        pet::config::int_or_default(value ? *value : Json(out), out, minimum, maximum));
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> whitelist_of(const Json& value) {
    std::vector<std::string> out;
    const auto add = [&](const std::string& text) {
        if (std::string rule = trimmed(text); !rule.empty()) {
            out.push_back(std::move(rule));
        }
    };
    if (value.is_array()) {
        for (const Json& item : value) {
            if (!item.is_null()) {
                add(pet::config::value_as_text(item));
            }
        }
    } else if (value.is_string()) {
        // A hand-edited file may hold the rules as one text, a rule a line.
        std::string text = value.get<std::string>();
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = text.find('\n', start);
            add(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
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
        const std::string id = trimmed(pet::config::value_as_text(*preset));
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
    read_int(raw, "dwell_seconds", out.dwell_seconds, 15, 600);
    read_int(raw, "daily_cap", out.daily_cap, 1, 9999);
    read_int(raw, "min_request_interval_seconds", out.min_request_interval_seconds, 30, 3600);
    read_int(raw, "change_threshold", out.change_threshold, 0, 32);
    read_int(raw, "min_idle_seconds", out.min_idle_seconds, 0, 3600);
    const Json* cooldown = field(raw, "cooldown_minutes");
    out.cooldown_minutes = pet::config::float_or_default(
        cooldown ? *cooldown : Json(out.cooldown_minutes), out.cooldown_minutes, 0.5, 120.0);
    if (!out.require_idle) {
        out.min_idle_seconds = 0;
    }
    return out;
}

}  // namespace pet::chat
