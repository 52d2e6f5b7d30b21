// The user's texts: phrase maps of the phrase picker and the lines bound to
// click animations in the character profiles.
#include <algorithm>
#include <string>
#include <utility>

#include "pet/base/config_value_rules.h"
#include "pet/config_schema/config_group_support.h"
#include "pet/config_schema/config_groups.h"
#include "pet/phrases/phrase_limits.h"

namespace pet::config {

namespace {

using groups::cut_chars;
using groups::is_blank;
using groups::member;
using groups::trimmed;

using phrases::PHRASE_MAX_CHARS;
using phrases::PHRASES_PER_EVENT;
constexpr int CLICK_LINE_MAX_CHARS = 120;

// Event keys and placeholders renamed since older versions.
const std::pair<const char*, const char*> RENAMED_EVENTS[] = {
    {"rate_limit.one", "model_access.one"},
    {"rate_limit.many", "model_access.many"},
};
const std::pair<const char*, const char*> RENAMED_PLACEHOLDERS[] = {
    {"{source}", "{failureType}"},
    {"{errorText}", "{errorMessage}"},
};

std::string phrase_text(const std::string& text) {
    return cut_chars(trimmed(text), PHRASE_MAX_CHARS);
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

void migrate_placeholders(std::string& text) {
    for (const auto& [from, to] : RENAMED_PLACEHOLDERS) {
        replace_all(text, from, to);
    }
}

// Renames a key in place, keeping its position; when the new key is
// already there, the old one simply goes.
void rename_member(Json& object, const std::string& from, const std::string& to) {
    if (!object.contains(from)) {
        return;
    }
    if (object.contains(to)) {
        object.erase(from);
        return;
    }
    Json renamed = Json::object();
    for (auto& [name, value] : object.items()) {
        renamed[name == from ? to : name] = std::move(value);
    }
    object = std::move(renamed);
}

void migrate_phrases(Json& value) {
    if (value.is_string()) {
        migrate_placeholders(value.get_ref<std::string&>());
    } else if (value.is_array()) {
        for (Json& item : value) {
            if (item.is_string()) {
                migrate_placeholders(item.get_ref<std::string&>());
            } else if (item.is_object()) {
                migrate_phrases(item);
            }
        }
    } else if (value.is_object()) {
        for (const auto& [from, to] : RENAMED_EVENTS) {
            rename_member(value, from, to);
        }
        for (auto& [name, member_value] : value.items()) {
            migrate_phrases(member_value);
        }
    }
}

}  // namespace

Json clean_phrase_events(const Json& value) {
    Json events = Json::object();
    if (!value.is_object()) {
        return events;
    }
    for (const auto& [key, phrases] : value.items()) {
        if (is_blank(key)) {
            continue;
        }
        if (phrases.is_array()) {
            Json kept = Json::array();
            for (const Json& item : phrases) {
                if (kept.size() >= PHRASES_PER_EVENT) {
                    break;
                }
                if (item.is_string() && !is_blank(item.get<std::string>())) {
                    kept.push_back(phrase_text(item.get<std::string>()));
                }
            }
            if (!kept.empty()) {
                events[key] = std::move(kept);
            }
        } else if (phrases.is_string() && !is_blank(phrases.get<std::string>())) {
            events[key] = phrase_text(phrases.get<std::string>());
        }
    }
    return events;
}

Json clean_dialogue_phrases(const Json& value) {
    Json cleaned;
    if (value.is_object() && (value.contains("global") || value.contains("agents"))) {
        const Json* global = member(value, "global");
        Json agents = Json::object();
        if (const Json* stored_agents = member(value, "agents");
            stored_agents && stored_agents->is_object()) {
            for (const auto& [agent, events] : stored_agents->items()) {
                Json agent_events = clean_phrase_events(events);
                if (!is_blank(agent) && !agent_events.empty()) {
                    agents[agent] = std::move(agent_events);
                }
            }
        }
        cleaned = Json{{"global", clean_phrase_events(global ? *global : Json())},
                       {"agents", std::move(agents)}};
    } else {
        cleaned = clean_phrase_events(value);
    }
    migrate_phrases(cleaned);
    return cleaned;
}

Json clean_character_profiles(const Json& value) {
    Json profiles = Json::object();
    if (!value.is_object()) {
        return profiles;
    }
    for (const auto& [character_id, stored_profile] : value.items()) {
        if (!stored_profile.is_object()) {
            continue;
        }
        Json profile = stored_profile;
        const Json* stored_bindings = member(stored_profile, "click_talk_bindings");
        if (stored_bindings != nullptr) {
            Json bindings = Json::object();
            if (stored_bindings->is_object()) {
                for (const auto& [action_id, lines] : stored_bindings->items()) {
                    if (!lines.is_array()) {
                        continue;
                    }
                    Json kept = Json::array();
                    for (const Json& item : lines) {
                        const Json line =
                            cut_chars(trimmed(value_as_text(item)), CLICK_LINE_MAX_CHARS);
                        if (!line.get<std::string>().empty() &&
                            std::find(kept.begin(), kept.end(), line) == kept.end()) {
                            kept.push_back(line);
                        }
                    }
                    if (!kept.empty()) {
                        bindings[action_id] = std::move(kept);
                    }
                }
            }
            profile["click_talk_bindings"] = std::move(bindings);
        }
        profiles[character_id] = std::move(profile);
    }
    return profiles;
}

}  // namespace pet::config
