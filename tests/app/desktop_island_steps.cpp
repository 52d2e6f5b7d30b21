#include "tests/app/desktop_island_steps.h"

#include <string>
#include <vector>

#include "pet/coordination/feature_catalogue.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {

std::optional<QRect> island_rect(const testing::VirtualDesktop& desktop) {
    const std::vector<QRect> windows = desktop.windows_titled(ISLAND_TITLE);
    if (windows.size() != 1) {
        return std::nullopt;
    }
    return windows.front();
}

json::Json features_with_island() {
    json::Json enabled = json::Json::array();
    for (const std::string& id : features::migration_baseline()) {
        enabled.push_back(id);
    }
    enabled.push_back("dynamic_island");
    return {{"version", 1}, {"enabled", enabled}};
}

}  // namespace pet::app
