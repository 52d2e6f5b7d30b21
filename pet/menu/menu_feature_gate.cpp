#include "pet/menu/menu_feature_gate.h"

#include <utility>

namespace pet::menu {
namespace {

MenuFeatureGate& installed_gate() {
    static MenuFeatureGate gate;
    return gate;
}

}  // namespace

void install_menu_feature_gate(MenuFeatureGate gate) {
    installed_gate() = std::move(gate);
}

bool menu_action_feature_active(std::string_view action_id) {
    const MenuFeatureGate& gate = installed_gate();
    return !gate || gate(action_id);
}

ScopedMenuFeatureGate::ScopedMenuFeatureGate(MenuFeatureGate gate)
    : previous_(std::exchange(installed_gate(), std::move(gate))) {}

ScopedMenuFeatureGate::~ScopedMenuFeatureGate() {
    installed_gate() = std::move(previous_);
}

}  // namespace pet::menu
