// The context-menu groups: the user's layout override, the menu styles,
// the easter-egg entry, the quick-launch list and the web pages they open.
#include <string>

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include "pet/base/config_value_rules.h"
#include "pet/base/path_checks.h"
#include "pet/base/program_assets.h"
#include "pet/base/web_addresses.h"
#include "pet/config_schema/config_group_defaults.h"
#include "pet/config_schema/config_group_support.h"
#include "pet/config_schema/config_groups.h"

namespace pet::config {

namespace {

namespace fs = std::filesystem;
using groups::member;
using groups::text_rule;
using groups::trimmed;

constexpr int UI_FONT_MAX_CHARS = 80;
constexpr int EGG_TITLE_MAX_CHARS = 40;
constexpr int EGG_HINT_MAX_CHARS = 20;
constexpr int PATH_MAX_CHARS = 500;
constexpr int QUICK_LAUNCH_MAX_ENTRIES = 20;
constexpr int QUICK_LAUNCH_NAME_MAX_CHARS = 60;
const std::string DEFAULT_BROWSER_KIND = "default_browser";
const std::string DEFAULT_BROWSER_NAME = "默认浏览器";

// "Mouse through" left the menu: the pet's context menu can no longer be
// reached once the pet ignores the mouse.
bool is_mouse_through_action(const Json& node) {
    const Json* type = member(node, "type");
    const Json* id = member(node, "id");
    return type && *type == "action" && id && *id == "mouse_through";
}

void drop_mouse_through(Json& nodes) {
    if (!nodes.is_array()) {
        return;
    }
    Json kept = Json::array();
    for (Json& node : nodes) {
        if (is_mouse_through_action(node)) {
            continue;
        }
        if (node.is_object() && node.contains("children")) {
            drop_mouse_through(node["children"]);
        }
        kept.push_back(std::move(node));
    }
    nodes = std::move(kept);
}

std::string clean_colour(const Json& value, const Json& default_colour) {
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (value.is_string()) {
        const QString colour = QString::fromStdString(value.get<std::string>()).trimmed();
        if (form.match(colour).hasMatch()) {
            return colour.toLower().toStdString();
        }
    }
    return default_colour.get<std::string>();
}

// Text of at most n characters; absent or empty gives the default.
std::string text_or_default(const Json* value, int max_chars, const Json& default_text) {
    const std::string text = value ? text_rule(*value, max_chars) : std::string();
    return text.empty() ? default_text.get<std::string>() : text;
}

}  // namespace

Json clean_context_menu_layout(const Json& value) {
    if (!value.is_object()) {
        return nullptr;
    }
    Json layout = value;
    if (layout.contains("nodes")) {
        drop_mouse_through(layout["nodes"]);
    }
    return layout;
}

Json clean_context_menu_appearance(const Json& value) {
    const Json defaults = context_menu_appearance_defaults();
    Json style = defaults;
    if (!value.is_object()) {
        return style;
    }
    const auto stored = [&](const char* name) {
        const Json* v = member(value, name);
        return v ? *v : defaults[name];
    };
    const Json theme = stored("theme");
    style["theme"] =
        choice_or_default(&theme, "system", {"dark", "light", "system"}, ChoiceForm::Exact);
    const Json density = stored("density");
    style["density"] = choice_or_default(&density, "standard", {"compact", "spacious", "standard"},
                                         ChoiceForm::Exact);
    style["corner_radius"] = int_or_default(stored("corner_radius"), 12, 6, 18);
    const std::string font = groups::untrimmed_text(stored("ui_font"), UI_FONT_MAX_CHARS);
    style["ui_font"] = font.empty() ? "system" : font;
    style["ui_font_size"] = int_or_default(stored("ui_font_size"), 13, 10, 18);
    style["translucent"] = is_truthy(stored("translucent"));
    style["opacity"] = float_or_default(stored("opacity"), 0.94, 0.72, 1.0);
    for (const char* name : {"light_background", "light_foreground", "light_hover",
                             "dark_background", "dark_foreground", "dark_hover"}) {
        style[name] = clean_colour(stored(name), defaults[name]);
    }
    return style;
}

std::string asset_path_rule(const std::string& value, std::string_view default_path,
                            const fs::path& assets_dir) {
    if (value.empty()) {
        return std::string(default_path);
    }
    const fs::path path = expand_home(value);
    if (!path.is_absolute()) {
        return value;
    }
    const fs::path relative =
        path.lexically_normal().lexically_relative(assets_dir.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") {
        return value;
    }
    if (relative == ".") {
        return "assets";
    }
    return "assets/" + relative.generic_string();
}

Json clean_menu_easter_egg_in(const Json& value, const fs::path& assets_dir) {
    const Json defaults = menu_easter_egg_defaults();
    if (!value.is_object()) {
        return defaults;
    }
    Json egg = Json::object();
    const Json* enabled = member(value, "enabled");
    egg["enabled"] = truthy_or_default(enabled, true);
    egg["title"] = text_or_default(member(value, "title"), EGG_TITLE_MAX_CHARS, defaults["title"]);
    egg["hint"] = text_or_default(member(value, "hint"), EGG_HINT_MAX_CHARS, defaults["hint"]);
    for (const char* name : {"avatar", "image_dir"}) {
        const std::string default_path = defaults[name].get<std::string>();
        egg[name] =
            asset_path_rule(text_or_default(member(value, name), PATH_MAX_CHARS, defaults[name]),
                            default_path, assets_dir);
    }
    return egg;
}

Json clean_menu_easter_egg(const Json& value) {
    return clean_menu_easter_egg_in(value, pet::program_assets_dir());
}

Json clean_quick_launch_apps(const Json& value) {
    if (!value.is_array()) {
        return quick_launch_apps_defaults();
    }
    Json apps = Json::array();
    int looked_at = 0;
    for (const Json& entry : value) {
        if (++looked_at > QUICK_LAUNCH_MAX_ENTRIES) {
            break;
        }
        if (!entry.is_object()) {
            continue;
        }
        const auto text_of = [&](const char* name) {
            const Json* v = member(entry, name);
            return v ? trimmed(value_as_text(*v)) : std::string();
        };
        const Json* kind_value = member(entry, "kind");
        const std::string kind = kind_value ? trimmed(value_as_text(*kind_value)) : "application";
        const std::string path = text_of("path");
        const std::string name = groups::cut_chars(text_of("name"), QUICK_LAUNCH_NAME_MAX_CHARS);
        if (kind == DEFAULT_BROWSER_KIND) {
            apps.push_back(Json{{"name", name.empty() ? DEFAULT_BROWSER_NAME : name},
                                {"path", ""},
                                {"kind", DEFAULT_BROWSER_KIND}});
        } else if (!name.empty() && !path.empty()) {
            apps.push_back(Json{{"name", name}, {"path", path}, {"kind", "application"}});
        }
    }
    return apps;
}

Json clean_web_addresses(const Json& value) {
    Json addresses = web_addresses_defaults();
    for (auto& [field, address] : addresses.items()) {
        address = web_address(value, field);
    }
    return addresses;
}

}  // namespace pet::config
