// The catalogue of the optional feature modules: sixteen parts of the pet
// that the user can switch off as a whole (no menu entry, no settings row,
// no service, no background work). Everything outside the catalogue is core
// and always present. A plain table: it loads no window code, so it can be
// consulted before any optional service exists.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pet::features {

struct FeatureSpec {
    std::string id;
    std::string name;
    std::string category;
    int batch = 1;  // 1 first, 2 second, 3 third, 4 tools
    // Hard requirements: the module cannot run unless each is enabled too.
    // (`requires` is a C++20 keyword.)
    std::vector<std::string> requires_;
    // Enhancers; they never affect activation.
    std::vector<std::string> optional_deps;
    bool needs_network = false;
    bool needs_paid = false;
    bool needs_external_process = false;
    std::vector<std::string> menu_action_ids;
    // A dotted name is a member of a nested group; "<id>" stands for any
    // provider id.
    std::vector<std::string> config_keys;
    std::string desc;
    std::vector<std::string> entry_names;
    std::vector<std::string> search_aliases;
};

// Group headings of the features page, in page order.
inline constexpr std::array<std::string_view, 5> CATEGORY_ORDER = {"生活", "声音", "智能", "联动",
                                                                   "系统"};

inline constexpr int FEATURE_COUNT = 16;

// The sixteen records in declaration order.
const std::vector<FeatureSpec>& feature_catalogue();

// Every module id in declaration order: the enabled set of an installation
// that existed before modules could be switched off.
const std::vector<std::string>& migration_baseline();

// The record of a catalogue id, or null.
const FeatureSpec* find_feature(std::string_view id);

// Position of a catalogue id in declaration order, or -1.
int feature_index(std::string_view id);

// The card order of the features page: sorted by (batch, position of the
// category in CATEGORY_ORDER, unlisted categories last), stable.
std::vector<const FeatureSpec*> all_features();

// The module that owns a context-menu action, or nothing for a core action.
std::optional<std::string> feature_for_action(std::string_view action_id);

}  // namespace pet::features
