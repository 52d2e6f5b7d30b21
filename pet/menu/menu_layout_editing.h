// What the layout editor does to a stored document before showing it:
// actions that newer defaults introduced are put in, and section changes
// become separator nodes it can move. Neither changes the document given.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pet/menu/menu_layout_document.h"

namespace pet::menu {

// A copy of a user document (layout_id "user", schema 1, a node array)
// with every registered default action it lacks inserted beside its
// nearest default neighbour, and one "default-action-added:" diagnostic per
// insertion. Any other document, or a default layout that cannot be read,
// comes back unchanged with none.
std::pair<Json, std::vector<std::string>> merge_default_menu_actions(const Json& raw_layout,
                                                                     const ActionIds& registered);
std::pair<Json, std::vector<std::string>> merge_default_menu_actions_with(
    const Json& raw_layout, const ActionIds& registered,
    const std::filesystem::path& templates_dir);

// A copy in which each level without separator nodes has a separator
// ("user.separator-N", the smallest free N) wherever the section changes;
// entries that are not objects are dropped.
Json materialize_implicit_separators(const Json& raw_layout);

}  // namespace pet::menu
