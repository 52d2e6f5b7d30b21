// The agent link group: its switches, sounds and the user's own agents.
#include <set>
#include <string>

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include "pet/base/config_value_rules.h"
#include "pet/config_schema/config_group_defaults.h"
#include "pet/config_schema/config_group_support.h"
#include "pet/config_schema/config_groups.h"

namespace pet::config {

namespace {

using groups::member;
using groups::text_rule;

constexpr int AGENT_NAME_MAX_CHARS = 50;
constexpr int PATH_MAX_CHARS = 500;

const std::set<std::string>& builtin_agent_keys() {
    static const std::set<std::string> keys = {"kyv", "claude", "cursor", "opencode"};
    return keys;
}

bool is_agent_key(const QString& key) {
    static const QRegularExpression form(QStringLiteral("^[a-z0-9][a-z0-9_-]{0,31}$"));
    return form.match(key).hasMatch();
}

}  // namespace

void remove_retired_agent_link_members(Json& agent_link) {
    if (!agent_link.is_object()) {
        return;
    }
    for (std::string_view name : RETIRED_AGENT_LINK_MEMBERS) {
        agent_link.erase(std::string(name));
    }
}

Json clean_custom_agents(const Json& value) {
    Json agents = Json::array();
    if (!value.is_array()) {
        return agents;
    }
    std::set<std::string> taken;
    for (const Json& entry : value) {
        if (agents.size() >= static_cast<std::size_t>(MAX_CUSTOM_AGENTS)) {
            break;
        }
        if (!entry.is_object()) {
            continue;
        }
        const Json* key_value = member(entry, "key");
        const QString key_text =
            QString::fromStdString(key_value ? value_as_text(*key_value) : std::string())
                .trimmed()
                .toLower();
        const std::string key = key_text.toStdString();
        if (!is_agent_key(key_text) || builtin_agent_keys().count(key) != 0 ||
            taken.count(key) != 0) {
            continue;
        }
        const Json* path_value = member(entry, "path");
        const std::string path = path_value ? text_rule(*path_value, PATH_MAX_CHARS) : "";
        if (path.empty()) {
            continue;
        }
        const Json* name_value = member(entry, "name");
        std::string name = name_value ? text_rule(*name_value, AGENT_NAME_MAX_CHARS) : "";
        if (name.empty()) {
            name = key;
        }
        taken.insert(key);
        agents.push_back(Json{{"key", key}, {"name", name}, {"path", path}});
    }
    return agents;
}

Json clean_agent_link(const Json& value) {
    const Json defaults = agent_link_defaults();
    if (!value.is_object()) {
        return defaults;
    }
    // Members the table does not name stay: the agent link reads optional
    // members of its own.
    Json link = groups::merge_over_defaults(defaults, value);
    remove_retired_agent_link_members(link);
    // Absent members keep their defaults, which need no cleaning.
    const auto stored = [&](const char* name) { return member(value, name); };
    for (const char* name : {"kyv", "claude", "cursor", "opencode", "sound_enabled",
                             "sound_start_enabled", "sound_done_enabled", "sound_error_enabled"}) {
        if (const Json* v = stored(name)) {
            link[name] = is_truthy(*v);
        }
    }
    if (const Json* v = stored("custom_agents")) {
        link["custom_agents"] = clean_custom_agents(*v);
    }
    for (const char* name : {"sound_start_path", "sound_done_path", "sound_error_path"}) {
        if (const Json* v = stored(name)) {
            const std::string path = text_rule(*v, PATH_MAX_CHARS);
            link[name] = path.empty() ? defaults[name] : Json(path);
        }
    }
    if (const Json* v = stored("sound_volume")) {
        link["sound_volume"] =
            float_or_default(*v, defaults["sound_volume"].get<double>(), 0.0, 1.0);
    }
    if (const Json* v = stored("sound_cooldown_seconds")) {
        link["sound_cooldown_seconds"] =
            float_or_default(*v, defaults["sound_cooldown_seconds"].get<double>(), 0.0, 30.0);
    }
    return link;
}

}  // namespace pet::config
