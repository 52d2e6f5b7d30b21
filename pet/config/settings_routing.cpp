// Which configuration a settings session edits: the free functions around
// the routed per-pet view.
#include "pet/base/logging.h"
#include "pet/config/slot_routed_config.h"
#include "pet/config_schema/config_group_support.h"
#include "pet/profiles/slot0_migration.h"
#include "pet/profiles/slot_identity.h"

namespace pet {

bool is_main_identity(const std::optional<std::string>& instance_id) {
    if (!instance_id) {
        return true;
    }
    // The slot number decides, not the truth of the text: slot 0 has the
    // explicit identity "slot-0".
    const std::string identity = config::groups::trimmed(*instance_id);
    return identity.empty() || slot_from_instance_id(identity) == 0;
}

std::shared_ptr<ConfigView> route_settings_config(std::shared_ptr<ConfigView> config) {
    if (!config || std::dynamic_pointer_cast<SlotRoutedConfig>(config)) {
        return config;
    }
    const std::shared_ptr<Config> plain = std::dynamic_pointer_cast<Config>(config);
    if (!plain || plain->dir().empty()) {
        return config;
    }
    const std::string identity = config::groups::trimmed(plain->instance_id());
    std::shared_ptr<Config> identity_config;
    int slot = 0;
    if (identity.empty()) {
        // Without this routing a save of the main pet's per-pet keys would
        // vanish, because the main configuration strips them.
        const Slot0Migration migration = migrate_slot0_profile(plain->dir());
        if (!migration.ok()) {
            log::warning("slot0 迁移不可信，空身份设置会话不分流：" + migration.to_text());
            return config;
        }
        identity_config = std::make_shared<Config>(plain->base(), std::string("slot-0"),
                                                   plain->credential_store());
    } else {
        // Only a canonical "slot-N" inside 0..128 may name a profile file; a
        // mistyped --instance must not crash the settings process either.
        const std::optional<ProfileIdentity> named = ProfileIdentity::parse(identity);
        if (!named) {
            log::warning("设置会话的身份不指向 0..128 内的槽位，不分流: " + identity);
            return config;
        }
        identity_config = plain;
        slot = named->slot();
    }
    // The main identity is always the empty one, whatever the process's own
    // instance variable or topology says.
    auto main = std::make_shared<Config>(plain->base(), std::string(), plain->credential_store());
    return SlotRoutedConfig::create(RoutedIdentity::of_config(std::move(identity_config)),
                                    std::move(main), slot);
}

std::shared_ptr<ConfigView> global_config_of(const std::shared_ptr<ConfigView>& config) {
    if (const auto routed = std::dynamic_pointer_cast<SlotRoutedConfig>(config)) {
        return routed->main_config();
    }
    return config;
}

std::optional<SaveFailure> save_failure_of(const std::shared_ptr<ConfigView>& config) {
    if (const auto routed = std::dynamic_pointer_cast<SlotRoutedConfig>(config)) {
        return routed->last_save_failure();
    }
    return std::nullopt;
}

}  // namespace pet
