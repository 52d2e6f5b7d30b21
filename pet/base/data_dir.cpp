#include "pet/base/data_dir.h"

#include <cstdlib>

#include "pet/base/build_variant.h"
#include "pet/base/text_chars.h"

namespace pet {

std::string app_dir_name_for_variant(std::string_view variant) {
    if (text::trimmed(variant).empty()) {
        return SHARED_APP_DIR_NAME;
    }
    return std::string(SHARED_APP_DIR_NAME) + "-" + std::string(variant);
}

const std::string& app_folder_name() {
    static const std::string name = app_dir_name_for_variant(VARIANT);
    return name;
}

std::filesystem::path default_base() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg);
    }
    const char* home = std::getenv("HOME");
    const std::filesystem::path home_dir = (home != nullptr && *home != '\0') ? home : ".";
    return home_dir / ".config";
}

std::filesystem::path data_dir() {
    return default_base() / app_folder_name();
}

}  // namespace pet
