// Turns any stored layout document into the clean tree the registry
// renders. It never throws: a wrong structure gives the safe menu (settings
// and quit), anything else is repaired and reported as a normalization.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pet/menu/menu_layout_document.h"

namespace pet::menu {

// Diagnostic prefixes, followed by the value or id they are about.
inline constexpr char DIAG_DEFAULT_UNAVAILABLE[] = "default-layout-unavailable";
inline constexpr char DIAG_UNSUPPORTED_SCHEMA[] = "unsupported-schema:";
inline constexpr char DIAG_DUPLICATE_ACTION[] = "duplicate-action:";
inline constexpr char DIAG_SUBMENU_DEPTH[] = "submenu-depth-exceeded:";
inline constexpr char DIAG_DEFAULT_ACTION_ADDED[] = "default-action-added:";
inline constexpr char DIAG_UNKNOWN_ACTION[] = "unknown-action:";
inline constexpr char DIAG_REQUIRED_RESTORED[] = "required-action-restored:";

enum class LayoutSource { Default, User, Normalized, Fallback };
// "default", "user", "normalized", "fallback".
const char* layout_source_name(LayoutSource source);

struct ResolvedMenuLayout {
    // Resolved top-level nodes: every node visible, no unknown or
    // unavailable action, no empty submenu, no stray separator.
    Json nodes = Json::array();
    LayoutSource source = LayoutSource::Fallback;
    // Structural errors for the fallback, otherwise the normalizations.
    std::vector<std::string> diagnostics;
};

// `raw_layout` null means the default layout. `registered` are the
// registry's ids, `available` those the current host can show.
ResolvedMenuLayout resolve_menu_layout(const Json& raw_layout, const ActionIds& registered,
                                       const ActionIds& available);
ResolvedMenuLayout resolve_menu_layout_with(const Json& raw_layout, const ActionIds& registered,
                                            const ActionIds& available,
                                            const std::filesystem::path& templates_dir);

}  // namespace pet::menu
