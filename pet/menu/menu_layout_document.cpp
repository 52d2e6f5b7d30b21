#include "pet/menu/menu_layout_document.h"

#include "pet/base/file_bytes.h"
#include "pet/base/json_text.h"
#include "pet/base/program_assets.h"

namespace pet::menu {

std::filesystem::path menu_templates_dir() {
    return program_assets_dir() / "menu_templates";
}

Json load_default_menu_layout(const std::string& layout_id) {
    return load_default_menu_layout_from(menu_templates_dir(), layout_id);
}

Json load_default_menu_layout_from(const std::filesystem::path& templates_dir,
                                   const std::string& layout_id) {
    if (layout_id != DEFAULT_LAYOUT_ID) {
        throw MenuLayoutError("unknown menu layout: " + layout_id);
    }
    const std::filesystem::path path = templates_dir / (layout_id + ".json");
    const FileBytes file = read_file_bytes(path);
    if (!file.ok()) {
        throw std::runtime_error(path.string() + ": " + file.error);
    }
    Json document = json::parse(file.bytes);
    if (!document.is_object() || node_text(document, "layout_id") != layout_id ||
        !supported_schema(document)) {
        throw MenuLayoutError("invalid menu layout: " + layout_id);
    }
    return document;
}

std::string node_text(const Json& node, const char* field) {
    if (!node.is_object()) {
        return {};
    }
    const auto found = node.find(field);
    return found == node.end() ? std::string() : json_as_text(*found);
}

std::string node_type(const Json& node) {
    return node_text(node, "type");
}

std::string node_id(const Json& node) {
    return node_text(node, "id");
}

bool node_hidden(const Json& node) {
    const auto found = node.find("visible");
    return found != node.end() && (found->is_null() || (found->is_boolean() && !*found));
}

bool supported_schema(const Json& document) {
    const auto found = document.find("schema_version");
    if (found == document.end() || !found->is_number()) {
        return false;
    }
    return found->get<double>() == MENU_LAYOUT_SCHEMA_VERSION;
}

}  // namespace pet::menu
