#include "pet/menu/menu_layout_resolver.h"

#include <QtCore/QString>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"
#include "pet/menu/menu_layout_editing.h"

namespace pet::menu {

namespace {

// A non-number schema value is named in its JSON form, so that "1" (text)
// and 1 read apart in the report.
std::string schema_text(const Json& document) {
    const auto found = document.find("schema_version");
    if (found == document.end()) {
        return "null";
    }
    return found->is_number() ? json_as_text(*found) : json::dump_compact_text(*found);
}

std::string cut_text(const std::string& text, int max_chars, bool trim) {
    QString value = QString::fromStdString(text);
    if (trim) {
        value = value.trimmed();
    }
    return text::left_chars(value, max_chars).toStdString();
}

const Json* field(const Json& node, const char* name) {
    const auto found = node.find(name);
    return found == node.end() ? nullptr : &*found;
}

Json children_of(const Json& node) {
    const Json* children = field(node, "children");
    return children && children->is_array() ? *children : Json::array();
}

void structural_walk(const Json& nodes, int depth, std::set<std::string>& seen,
                     std::vector<std::string>& errors) {
    if (!nodes.is_array()) {
        return;
    }
    for (const Json& node : nodes) {
        if (!node.is_object()) {
            continue;
        }
        const std::string type = node_type(node);
        if (type == "action") {
            const std::string id = node_id(node);
            if (!seen.insert(id).second) {
                errors.push_back(DIAG_DUPLICATE_ACTION + id);
            }
        } else if (type == "submenu") {
            if (depth > 0) {
                errors.push_back(DIAG_SUBMENU_DEPTH + node_id(node));
            }
            if (const Json* children = field(node, "children")) {
                structural_walk(*children, depth + 1, seen, errors);
            }
        }
    }
}

std::vector<std::string> structural_errors(const Json& document) {
    std::vector<std::string> errors;
    if (!supported_schema(document)) {
        errors.push_back(DIAG_UNSUPPORTED_SCHEMA + schema_text(document));
    }
    std::set<std::string> seen;
    if (const Json* nodes = field(document, "nodes")) {
        structural_walk(*nodes, 0, seen, errors);
    }
    return errors;
}

Json resolved_icon(const Json& icon) {
    if (icon.is_object() && node_text(icon, "kind") == "file") {
        return Json{{"kind", "file"},
                    {"path", cut_text(node_text(icon, "path"), LAYOUT_ICON_PATH_MAX_CHARS, false)},
                    {"display", node_text(icon, "display") == "cover" ? "cover" : "contain"}};
    }
    const std::string name = cut_text(json_as_text(icon), LAYOUT_ICON_NAME_MAX_CHARS, false);
    return name.empty() ? Json("none") : Json(name);
}

// section, alias and icon, shared by actions and submenus.
void copy_presentation(const Json& node, Json& out) {
    if (const std::string section = node_text(node, "section"); !section.empty()) {
        out["section"] = section;
    }
    if (const std::string alias = cut_text(node_text(node, "alias"), LAYOUT_ALIAS_MAX_CHARS, true);
        !alias.empty()) {
        out["alias"] = alias;
    }
    if (const Json* icon = field(node, "icon")) {
        out["icon"] = resolved_icon(*icon);
    }
}

class Resolver {
  public:
    Resolver(const ActionIds& registered, const ActionIds& available,
             std::vector<std::string>& diagnostics)
        : registered_(registered), available_(available), diagnostics_(diagnostics) {}

    Json level(const Json& nodes) {
        Json out = Json::array();
        if (!nodes.is_array()) {
            return out;
        }
        for (const Json& node : nodes) {
            if (!node.is_object() || node_hidden(node)) {
                continue;
            }
            const std::string type = node_type(node);
            if (type == "separator") {
                out.push_back(
                    Json{{"type", "separator"}, {"id", node_id(node)}, {"visible", true}});
            } else if (type == "action") {
                action(node, out);
            } else if (type == "submenu") {
                submenu(node, out);
            }
        }
        tidy_separators(out);
        return out;
    }

  private:
    void action(const Json& node, Json& out) {
        const std::string id = node_id(node);
        if (!registered_.count(id)) {
            diagnostics_.push_back(DIAG_UNKNOWN_ACTION + id);
            return;
        }
        if (!available_.count(id)) {
            return;
        }
        Json resolved{{"type", "action"}, {"id", id}, {"visible", true}};
        copy_presentation(node, resolved);
        out.push_back(std::move(resolved));
    }

    void submenu(const Json& node, Json& out) {
        Json children = level(children_of(node));
        if (children.empty()) {
            return;
        }
        Json resolved{{"type", "submenu"},
                      {"id", node_id(node)},
                      {"label", cut_text(node_text(node, "label"), LAYOUT_LABEL_MAX_CHARS, true)},
                      {"visible", true},
                      {"children", std::move(children)}};
        copy_presentation(node, resolved);
        out.push_back(std::move(resolved));
    }

    static void tidy_separators(Json& level) {
        Json kept = Json::array();
        for (Json& node : level) {
            const bool separator = node_type(node) == "separator";
            if (separator && (kept.empty() || node_type(kept.back()) == "separator")) {
                continue;
            }
            kept.push_back(std::move(node));
        }
        while (!kept.empty() && node_type(kept.back()) == "separator") {
            kept.erase(kept.end() - 1);
        }
        level = std::move(kept);
    }

    const ActionIds& registered_;
    const ActionIds& available_;
    std::vector<std::string>& diagnostics_;
};

bool contains_action(const Json& nodes, const std::string& id) {
    for (const Json& node : nodes) {
        if ((node_type(node) == "action" && node_id(node) == id) ||
            contains_action(children_of(node), id)) {
            return true;
        }
    }
    return false;
}

bool offered(const std::string& id, const ActionIds& registered, const ActionIds& available) {
    return registered.count(id) && available.count(id);
}

ResolvedMenuLayout safe_fallback(std::vector<std::string> diagnostics, const ActionIds& registered,
                                 const ActionIds& available) {
    ResolvedMenuLayout fallback;
    for (const char* id : REQUIRED_MENU_ACTIONS) {
        if (offered(id, registered, available)) {
            fallback.nodes.push_back(Json{{"type", "action"}, {"id", id}, {"visible", true}});
        }
    }
    fallback.source = LayoutSource::Fallback;
    fallback.diagnostics = std::move(diagnostics);
    return fallback;
}

}  // namespace

const char* layout_source_name(LayoutSource source) {
    switch (source) {
        case LayoutSource::Default:
            return "default";
        case LayoutSource::User:
            return "user";
        case LayoutSource::Normalized:
            return "normalized";
        case LayoutSource::Fallback:
            break;
    }
    return "fallback";
}

ResolvedMenuLayout resolve_menu_layout(const Json& raw_layout, const ActionIds& registered,
                                       const ActionIds& available) {
    return resolve_menu_layout_with(raw_layout, registered, available, menu_templates_dir());
}

ResolvedMenuLayout resolve_menu_layout_with(const Json& raw_layout, const ActionIds& registered,
                                            const ActionIds& available,
                                            const std::filesystem::path& templates_dir) {
    try {
        Json document = raw_layout;
        LayoutSource source = LayoutSource::User;
        if (raw_layout.is_null()) {
            try {
                document = load_default_menu_layout_from(templates_dir);
            } catch (const std::exception&) {
                return safe_fallback({DIAG_DEFAULT_UNAVAILABLE}, registered, available);
            }
            source = LayoutSource::Default;
        }
        if (!document.is_object()) {
            // The configuration never holds one; named like a schema error
            // so that a caller passing one still gets the safe menu.
            return safe_fallback({DIAG_UNSUPPORTED_SCHEMA + schema_text(Json::object())},
                                 registered, available);
        }
        std::vector<std::string> errors = structural_errors(document);
        if (!errors.empty()) {
            return safe_fallback(std::move(errors), registered, available);
        }

        std::vector<std::string> diagnostics;
        if (source == LayoutSource::User) {
            auto [merged, added] =
                merge_default_menu_actions_with(document, registered, templates_dir);
            document = std::move(merged);
            diagnostics = std::move(added);
        }
        ResolvedMenuLayout result;
        result.nodes = Resolver(registered, available, diagnostics)
                           .level(document.contains("nodes") ? document["nodes"] : Json::array());
        for (const char* id : REQUIRED_MENU_ACTIONS) {
            if (offered(id, registered, available) && !contains_action(result.nodes, id)) {
                result.nodes.push_back(Json{{"type", "action"}, {"id", id}, {"visible", true}});
                diagnostics.push_back(DIAG_REQUIRED_RESTORED + std::string(id));
            }
        }
        result.source = diagnostics.empty() ? source : LayoutSource::Normalized;
        result.diagnostics = std::move(diagnostics);
        return result;
    } catch (const std::exception&) {
        // Nothing above is expected to throw short of memory; the menu must
        // still open.
        return safe_fallback({}, registered, available);
    }
}

}  // namespace pet::menu
