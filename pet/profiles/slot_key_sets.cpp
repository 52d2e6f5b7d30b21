#include "pet/profiles/slot_key_sets.h"

#include <algorithm>

#include "pet/config_schema/config_keys.h"

namespace pet {

namespace {

KeyList without(const KeyList& keys, const KeyList& removed) {
    KeyList result;
    for (std::string_view key : keys) {
        if (!contains_key(removed, key)) {
            result.push_back(key);
        }
    }
    return result;
}

}  // namespace

bool contains_key(const KeyList& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const KeyList& position_keys() {
    static const KeyList keys = {"rx", "ry", "screen_name"};
    return keys;
}

const KeyList& per_pet_keys() {
    static const KeyList keys = config::per_pet_keys();
    return keys;
}

const KeyList& per_pet_preference_keys() {
    static const KeyList keys = [] {
        KeyList result = without(per_pet_keys(), position_keys());
        std::sort(result.begin(), result.end());
        return result;
    }();
    return keys;
}

const KeyList& per_pet_setting_keys() {
    static const KeyList keys = without(per_pet_preference_keys(), {"facing"});
    return keys;
}

const KeyList& slot_local_keys() {
    static const KeyList keys = {"user_customized"};
    return keys;
}

const KeyList& geometry_keys() {
    static const KeyList keys = {"rx", "ry", "screen_name", "facing", "scale"};
    return keys;
}

const KeyList& deferred_per_pet_keys() {
    static const KeyList keys = {"collision_friction", "collision_mass_scale",
                                 "collision_impulse_cap", "collision_restitution"};
    return keys;
}

const KeyList& per_slot_setting_keys() {
    static const KeyList keys = without(per_pet_setting_keys(), {"collision_enabled"});
    return keys;
}

}  // namespace pet
