// Whether the feature module that owns a menu action may run in this
// process. The module catalogue and the frozen activation snapshot sit in a
// higher layer than the menus, so the program installs the gate at start;
// until then every action counts as active, as every module does before a
// snapshot is frozen.
#pragma once

#include <functional>
#include <string_view>

namespace pet::menu {

using MenuFeatureGate = std::function<bool(std::string_view action_id)>;

// GUI thread only. An empty gate lets every action through.
void install_menu_feature_gate(MenuFeatureGate gate);
bool menu_action_feature_active(std::string_view action_id);

// Installs a gate for its lifetime (tests), restoring the previous one.
class ScopedMenuFeatureGate {
  public:
    explicit ScopedMenuFeatureGate(MenuFeatureGate gate);
    ~ScopedMenuFeatureGate();
    ScopedMenuFeatureGate(const ScopedMenuFeatureGate&) = delete;
    ScopedMenuFeatureGate& operator=(const ScopedMenuFeatureGate&) = delete;

  private:
    MenuFeatureGate previous_;
};

}  // namespace pet::menu
