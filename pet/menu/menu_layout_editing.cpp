#include "pet/menu/menu_layout_editing.h"

#include <set>

#include "pet/menu/menu_layout_resolver.h"

namespace pet::menu {

namespace {

bool level_holds_id(const Json& level, const std::string& id) {
    for (const Json& node : level) {
        if (node.is_object() && node_id(node) == id) {
            return true;
        }
    }
    return false;
}

std::ptrdiff_t first_index_of(const Json& level, const std::string& id) {
    for (std::size_t i = 0; i < level.size(); ++i) {
        if (level[i].is_object() && node_id(level[i]) == id) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

// Where the default node at `position` goes in `target`: after the target
// node of its nearest earlier default neighbour, else before the one of its
// nearest later neighbour, else at the end.
std::size_t anchor_index(const Json& target, const Json& default_level, std::size_t position) {
    for (std::size_t i = position; i-- > 0;) {
        const std::string id = node_id(default_level[i]);
        if (!id.empty() && level_holds_id(target, id)) {
            return static_cast<std::size_t>(first_index_of(target, id)) + 1;
        }
    }
    for (std::size_t i = position + 1; i < default_level.size(); ++i) {
        const std::string id = node_id(default_level[i]);
        if (!id.empty() && level_holds_id(target, id)) {
            return static_cast<std::size_t>(first_index_of(target, id));
        }
    }
    return target.size();
}

void collect_action_ids(const Json& nodes, std::set<std::string>& present) {
    if (!nodes.is_array()) {
        return;
    }
    for (const Json& node : nodes) {
        if (!node.is_object()) {
            continue;
        }
        if (node_type(node) == "action") {
            present.insert(node_id(node));
        }
        if (const auto children = node.find("children"); children != node.end()) {
            collect_action_ids(*children, present);
        }
    }
}

bool is_required(const std::string& id) {
    for (const char* required : REQUIRED_MENU_ACTIONS) {
        if (id == required) {
            return true;
        }
    }
    return false;
}

struct Merge {
    const ActionIds& registered;
    std::set<std::string> present;
    std::vector<std::string> added;

    // Returns whether any action was inserted into `target`.
    bool level(Json& target, const Json& default_level) {
        bool gained = false;
        for (std::size_t position = 0; position < default_level.size(); ++position) {
            const Json& node = default_level[position];
            if (!node.is_object()) {
                continue;
            }
            const std::string type = node_type(node);
            const std::string id = node_id(node);
            if (type == "action") {
                // The editor can only hide an action, never delete it: one
                // that is absent is newer than the document.
                if (present.count(id) || !registered.count(id) || is_required(id)) {
                    continue;
                }
                target.insert(target.begin() + anchor_index(target, default_level, position), node);
                present.insert(id);
                added.push_back(DIAG_DEFAULT_ACTION_ADDED + id);
                gained = true;
            } else if (type == "submenu") {
                gained = submenu(target, default_level, position) || gained;
            }
        }
        return gained;
    }

    bool submenu(Json& target, const Json& default_level, std::size_t position) {
        const Json& node = default_level[position];
        const std::string id = node_id(node);
        const auto default_children_it = node.find("children");
        const Json default_children =
            default_children_it != node.end() && default_children_it->is_array()
                ? *default_children_it
                : Json::array();
        for (Json& existing : target) {
            if (existing.is_object() && node_type(existing) == "submenu" &&
                node_id(existing) == id) {
                Json children = existing.contains("children") && existing["children"].is_array()
                                    ? existing["children"]
                                    : Json::array();
                const bool gained = level(children, default_children);
                if (gained) {
                    existing["children"] = std::move(children);
                }
                return gained;
            }
        }
        Json children = Json::array();
        if (!level(children, default_children)) {
            return false;
        }
        Json inserted = node;
        inserted["children"] = std::move(children);
        target.insert(target.begin() + anchor_index(target, default_level, position),
                      std::move(inserted));
        return true;
    }
};

void collect_any_ids(const Json& nodes, std::set<std::string>& used) {
    if (!nodes.is_array()) {
        return;
    }
    for (const Json& node : nodes) {
        if (!node.is_object()) {
            continue;
        }
        used.insert(node_id(node));
        if (const auto children = node.find("children"); children != node.end()) {
            collect_any_ids(*children, used);
        }
    }
}

struct SeparatorMaker {
    std::set<std::string> used;
    int counter = 1;

    std::string fresh_id() {
        for (;; ++counter) {
            std::string id = "user.separator-" + std::to_string(counter);
            if (used.insert(id).second) {
                ++counter;
                return id;
            }
        }
    }

    Json level(const Json& nodes) {
        Json copied = Json::array();
        bool has_separator = false;
        for (const Json& node : nodes) {
            if (!node.is_object()) {
                continue;
            }
            Json copy = node;
            if (const auto children = copy.find("children");
                children != copy.end() && children->is_array()) {
                *children = level(*children);
            }
            has_separator = has_separator || node_type(copy) == "separator";
            copied.push_back(std::move(copy));
        }
        if (has_separator) {
            return copied;
        }
        Json out = Json::array();
        std::string last_section;
        for (Json& node : copied) {
            const std::string section = node_text(node, "section");
            if (!section.empty()) {
                if (!last_section.empty() && section != last_section && !out.empty()) {
                    out.push_back(
                        Json{{"type", "separator"}, {"id", fresh_id()}, {"visible", true}});
                }
                last_section = section;
            }
            out.push_back(std::move(node));
        }
        return out;
    }
};

}  // namespace

std::pair<Json, std::vector<std::string>> merge_default_menu_actions(const Json& raw_layout,
                                                                     const ActionIds& registered) {
    return merge_default_menu_actions_with(raw_layout, registered, menu_templates_dir());
}

std::pair<Json, std::vector<std::string>> merge_default_menu_actions_with(
    const Json& raw_layout, const ActionIds& registered,
    const std::filesystem::path& templates_dir) {
    Json copy = raw_layout;
    if (!copy.is_object() || !supported_schema(copy) ||
        node_text(copy, "layout_id") != USER_LAYOUT_ID || !copy.contains("nodes") ||
        !copy["nodes"].is_array()) {
        return {std::move(copy), {}};
    }
    Json defaults;
    try {
        defaults = load_default_menu_layout_from(templates_dir);
    } catch (const std::exception&) {
        return {std::move(copy), {}};
    }
    const auto default_nodes = defaults.find("nodes");
    if (default_nodes == defaults.end() || !default_nodes->is_array()) {
        return {std::move(copy), {}};
    }
    Merge merge{registered, {}, {}};
    collect_action_ids(copy["nodes"], merge.present);
    merge.level(copy["nodes"], *default_nodes);
    return {std::move(copy), std::move(merge.added)};
}

Json materialize_implicit_separators(const Json& raw_layout) {
    Json copy = raw_layout;
    if (!copy.is_object() || !copy.contains("nodes") || !copy["nodes"].is_array()) {
        return copy;
    }
    SeparatorMaker maker;
    collect_any_ids(copy["nodes"], maker.used);
    copy["nodes"] = maker.level(copy["nodes"]);
    return copy;
}

}  // namespace pet::menu
