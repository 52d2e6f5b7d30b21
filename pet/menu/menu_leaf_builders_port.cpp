#include "pet/menu/menu_leaf_builders_port.h"

namespace pet::menu {

MenuActionBuilder leaf_builder(std::string_view /*action_id*/) {
    return [](QMenu*, MenuHost&) -> QObject* { return nullptr; };
}

bool music_align_ready(MenuHost& /*host*/) {
    return false;
}

}  // namespace pet::menu
