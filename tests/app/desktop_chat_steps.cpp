#include "tests/app/desktop_chat_steps.h"

#include <X11/keysym.h>

#include "pet/menu/menu_layout_document.h"
#include "tests/app/build_paths.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;

void untick(json::Json& node) {
    if (menu::node_type(node) == "action")
        node["visible"] = false;
    if (node.contains("children"))
        for (json::Json& child : node["children"])
            untick(child);
}

}  // namespace

json::Json chat_first_menu_layout() {
    json::Json layout = menu::load_default_menu_layout_from(fs::path(build_paths::source_root()) /
                                                            "assets" / "menu_templates");
    json::Json nodes = json::Json::array({{{"type", "action"}, {"id", "chat"}}});
    for (json::Json node : layout["nodes"]) {
        if (menu::node_id(node) == "chat")
            continue;
        untick(node);
        nodes.push_back(node);
    }
    layout["layout_id"] = menu::USER_LAYOUT_ID;
    layout["nodes"] = nodes;
    return layout;
}

std::optional<QRect> open_chat_from_pet_menu(testing::VirtualDesktop& desktop,
                                             testing::PetProgram& pet, QColor floor_colour,
                                             QRect floor_rect, double seconds) {
    if (!testing::right_click_pet_menu(desktop, pet, floor_colour, floor_rect, 0, seconds))
        return std::nullopt;
    desktop.key(XK_Down);
    desktop.key(XK_Return);
    std::optional<QRect> window;
    testing::poll_until(
        [&] {
            const auto found = desktop.windows_titled("AI 对话");
            if (!found.empty())
                window = found.front();
            return window.has_value();
        },
        seconds);
    return window;
}

void type_line(testing::VirtualDesktop& desktop, const std::string& words) {
    for (const char c : words)
        desktop.key(c == ' ' ? XK_space : static_cast<unsigned long>(c));
    desktop.key(XK_Return);
}

json::Json stored_chat_messages(const fs::path& folder) {
    json::Json all = json::Json::array();
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder / "sessions", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() != ".json" || it->path().filename() == "memory.json")
            continue;
        const json::Json session = testing::get_json(it->path());
        if (session.is_object() && session.contains("messages"))
            for (const auto& message : session["messages"])
                all.push_back(message);
    }
    return all;
}

}  // namespace pet::app
