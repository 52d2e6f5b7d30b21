// Sound-related structured values: the click sound pack and the hand-picked
// music player executables.
#include <string>

#include "pet/base/config_value_rules.h"
#include "pet/config_schema/config_cleaning.h"
#include "pet/config_schema/config_group_defaults.h"
#include "pet/config_schema/config_group_support.h"
#include "pet/config_schema/config_groups.h"
#include "pet/music/music_players.h"

namespace pet::config {

namespace {

constexpr int PATH_MAX_CHARS = 500;

}  // namespace

Json clean_click_sound_pack(const Json& value) {
    if (!is_valid_click_sound_pack(value)) {
        return click_sound_pack_defaults();
    }
    const std::string kind =
        choice_or_default(groups::member(value, "kind"), "builtin", {"file", "folder", "builtin"},
                          ChoiceForm::TrimmedLowered);
    const Json* id_value = groups::member(value, "id");
    std::string id = id_value ? groups::trimmed(value_as_text(*id_value)) : std::string();
    if (id.empty()) {
        id = kind == "builtin" ? "default" : "custom";
    }
    if (kind == "builtin" && id != "duck" && id != "default") {
        id = "default";
    }
    const Json* path = groups::member(value, "path");
    return Json{
        {"kind", kind}, {"id", id}, {"path", path ? groups::text_rule(*path, PATH_MAX_CHARS) : ""}};
}

Json clean_music_player_paths(const Json& value) {
    Json paths = Json::object();
    for (std::string_view key : pet::music::player_keys()) {
        const Json* path = groups::member(value, key);
        if (path != nullptr && path->is_string() && !groups::is_blank(path->get<std::string>())) {
            paths[std::string(key)] =
                groups::cut_chars(groups::trimmed(path->get<std::string>()), PATH_MAX_CHARS);
        }
    }
    return paths;
}

}  // namespace pet::config
