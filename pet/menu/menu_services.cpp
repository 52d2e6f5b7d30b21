#include "pet/menu/menu_services.h"

#include "pet/menu/menu_service_stand_ins.h"

namespace pet::menu {

MenuServices& menu_services() {
    static MenuServices services = stand_in_menu_services();
    return services;
}

void install_menu_services(MenuServices services) {
    menu_services() = std::move(services);
}

ScopedMenuServices::ScopedMenuServices(MenuServices services) : previous_(menu_services()) {
    menu_services() = std::move(services);
}

ScopedMenuServices::~ScopedMenuServices() {
    menu_services() = std::move(previous_);
}

bool menu_feature_active(std::string_view feature_id) {
    const auto& is_active = menu_services().is_active;
    return feature_id.empty() || !is_active || is_active(feature_id);
}

}  // namespace pet::menu
