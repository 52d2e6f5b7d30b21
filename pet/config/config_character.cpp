// The character, click-talk and chat helpers of `Config`: small
// read-modify operations on `character_aliases`, `character_profiles` and
// the `chat` group.
#include <QtCore/QString>

#include "pet/base/text_chars.h"
#include "pet/config/config_state.h"
#include "pet/config_schema/config_groups.h"
#include "pet/media/character_manifest.h"

namespace pet {

using config::Json;

namespace {

constexpr qsizetype ALIAS_MAX_CHARS = 24;

// The object under `key`, or an empty object.
Json object_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return Json::object();
    }
    const auto it = object.find(std::string(key));
    return it != object.end() && it->is_object() ? *it : Json::object();
}

}  // namespace

std::string Config::character_alias(std::string_view character_id) const {
    const Json aliases = object_member(state_->data, "character_aliases");
    const auto it = aliases.find(std::string(character_id));
    if (it == aliases.end() || !it->is_string()) {
        return "";
    }
    return QString::fromStdString(it->get<std::string>()).trimmed().toStdString();
}

void Config::set_character_alias(std::string_view character_id, std::string_view name) {
    const QString cut = text::left_chars(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed(),
        ALIAS_MAX_CHARS);
    Json aliases = object_member(state_->data, "character_aliases");
    if (cut.isEmpty()) {
        aliases.erase(std::string(character_id));
    } else {
        aliases[std::string(character_id)] = cut.toStdString();
    }
    set("character_aliases", std::move(aliases));
    save();
}

std::string Config::character_display_name(std::string_view character_id) const {
    std::string alias = character_alias(character_id);
    return alias.empty() ? media::character_display_name(character_id) : alias;
}

Json Config::character_profile(std::string_view character_id) const {
    return object_member(object_member(state_->data, "character_profiles"), character_id);
}

Json Config::click_talk_bindings(std::string_view character_id) const {
    return object_member(character_profile(character_id), "click_talk_bindings");
}

Json Config::click_talk_texts_for(std::string_view character_id, std::string_view action_id) const {
    const Json bindings = click_talk_bindings(character_id);
    const auto it = bindings.find(std::string(action_id));
    return it != bindings.end() && it->is_array() ? *it : Json::array();
}

void Config::set_click_talk_bindings(std::string_view character_id, const Json& bindings) {
    Json& data = state_->data;
    Json profiles = object_member(data, "character_profiles");
    Json profile = object_member(profiles, character_id);
    profile["click_talk_bindings"] = bindings;
    profiles[std::string(character_id)] = std::move(profile);
    data["character_profiles"] = config::clean_character_profiles(profiles);
    save();
}

chat::ChatSettings Config::chat_settings() const {
    return chat::ChatSettings::from_dict(get("chat", Json::object()));
}

void Config::set_chat_settings(const chat::ChatSettings& settings) {
    set("chat", settings.to_dict(/*include_secrets=*/true));
}

std::string Config::resolve_api_key(const chat::ProviderConfig& provider) const {
    const std::string ref = text::trimmed(provider.api_key_ref);
    if (!ref.empty()) {
        std::string stored = state_->credentials->get(ref);
        if (!stored.empty()) {
            return stored;
        }
    }
    return provider.api_key;
}

}  // namespace pet
