// The menu layout document: the user's arrangement of the context menu
// (which entries show, their order, one level of submenus, aliases and
// icons), stored in the configuration key `context_menu_layout`, and the
// default layout shipped beside the program. Non-object entries and nodes
// of unknown type are ignored wherever these helpers walk.
#pragma once

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "pet/base/json_dialect.h"

namespace pet::menu {

using pet::json::Json;

inline constexpr char DEFAULT_LAYOUT_ID[] = "modern-default-v1";
inline constexpr char USER_LAYOUT_ID[] = "user";
inline constexpr int MENU_LAYOUT_SCHEMA_VERSION = 1;
// The two entries every menu keeps, in the order they are restored.
inline constexpr const char* REQUIRED_MENU_ACTIONS[] = {"modern_settings", "quit"};

inline constexpr int LAYOUT_ALIAS_MAX_CHARS = 40;
// A submenu's title as the editor writes it; a longer hand-written one is
// cut on read, since every opening of the menu lays the title out.
inline constexpr int LAYOUT_LABEL_MAX_CHARS = 40;
inline constexpr int LAYOUT_ICON_NAME_MAX_CHARS = 40;
inline constexpr int LAYOUT_ICON_PATH_MAX_CHARS = 2048;

// Action ids as the registry names them.
using ActionIds = std::set<std::string>;

// What load_default_menu_layout refuses: an unknown id, or a file whose
// content is not a layout of that id.
class MenuLayoutError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The program's "menu_templates" data folder.
std::filesystem::path menu_templates_dir();

// A fresh copy of the default layout, read and parsed on every call (never
// cached, so a newer file shows at the next opening of a menu). Throws
// MenuLayoutError "unknown menu layout: {id}" for any id other than
// DEFAULT_LAYOUT_ID and "invalid menu layout: {id}" for a content that is
// not such a layout; a file that cannot be read throws std::runtime_error
// and one that is not JSON json::SyntaxError.
Json load_default_menu_layout(const std::string& layout_id = DEFAULT_LAYOUT_ID);
Json load_default_menu_layout_from(const std::filesystem::path& templates_dir,
                                   const std::string& layout_id = DEFAULT_LAYOUT_ID);

// --- reading nodes -----------------------------------------------------------

// A field "as text": a missing field reads as the empty text.
std::string node_text(const Json& node, const char* field);
std::string node_type(const Json& node);
std::string node_id(const Json& node);
// Hidden when `visible` is false or null; a missing field means visible.
bool node_hidden(const Json& node);
// Whether `schema_version` is the number 1.
bool supported_schema(const Json& document);

}  // namespace pet::menu
