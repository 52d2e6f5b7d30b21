#include "pet/settings/settings_standalone_host.h"

#include <exception>

#include "pet/base/logging.h"
#include "pet/profiles/runtime_markers.h"

namespace pet::settings {

std::optional<QRect> standalone_pet_geometry(const std::filesystem::path& config_dir) {
    try {
        for (const pet::LiveInstance& pet : pet::read_live_instances(config_dir)) {
            if (pet.w > 0 && pet.h > 0) {
                return QRect(static_cast<int>(pet.x), static_cast<int>(pet.y),
                             static_cast<int>(pet.w), static_cast<int>(pet.h));
            }
        }
    } catch (const std::exception& error) {
        log::debug(std::string("读取桌宠运行时标记失败: ") + error.what());
    }
    return std::nullopt;
}

}  // namespace pet::settings
