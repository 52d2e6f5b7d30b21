#include "pet/overlay/sprite_config.h"

#include "pet/config_schema/config_cleaning.h"
#include "pet/config_schema/config_keys.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet::overlay {

SpriteConfig::SpriteConfig(std::optional<int> slot, const std::filesystem::path& config_dir,
                           SettingReader main_config)
    : slot_(slot), main_config_(std::move(main_config)) {
    json::Json raw = json::Json::object();
    if (slot_ && !config_dir.empty()) {
        const SlotSnapshot snapshot = read_slot_snapshot(config_dir, *slot_);
        status_ = QString::fromUtf8(status_text(snapshot.status).data(),
                                    int(status_text(snapshot.status).size()));
        generation_ = snapshot.generation;
        if (snapshot.profile && snapshot.profile->data.is_object()) {
            raw = snapshot.profile->data;
        }
    }
    // A file edited by hand is cleaned like every other per-pet read.
    cleaned_ = config::normalize_pet_profile_snapshot(raw);
}

json::Json SpriteConfig::get(std::string_view key, const json::Json& fallback) const {
    if (cleaned_.is_object() && config::is_per_pet_key(key)) {
        const auto found = cleaned_.find(std::string(key));
        if (found != cleaned_.end()) {
            return *found;
        }
    }
    return main_config_ ? main_config_(key, fallback) : fallback;
}

}  // namespace pet::overlay
