#include "pet/overlay/character_fallback.h"

#include <QString>

#include <stdexcept>

#include "pet/base/logging.h"
#include "pet/media/catalogue.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet::overlay {

PetLibrary create_library_for(const std::string& character, const LibraryLoader& load,
                              const CharacterWriter& write_back) {
    const std::string builtin(media::DEFAULT_CHARACTER);
    const std::string id = character.empty() ? builtin : character;
    try {
        return {load(id), false};
    } catch (const media::MissingAssetsError&) {
        if (id == builtin) {
            throw;
        }
        log::warning(QStringLiteral("角色 %1 素材缺失，回退默认角色 %2")
                         .arg(QString::fromStdString(id), QString::fromStdString(builtin))
                         .toStdString());
        if (!write_back || !write_back(builtin)) {
            throw std::runtime_error("默认角色回写失败，未应用角色回退");
        }
    }
    return {load(builtin), true};
}

CharacterWriter slot_character_writer(std::filesystem::path config_dir, int slot) {
    return [config_dir = std::move(config_dir), slot](const std::string& id) {
        json::Json values = json::Json::object();
        values["character"] = id;
        return write_profile_settings(config_dir, slot, values).ok();
    };
}

}  // namespace pet::overlay
