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

const KeyList& POSITION_KEYS() {
    static const KeyList keys = {"rx", "ry", "screen_name"};
    return keys;
}

const KeyList& PER_PET_KEYS() {
    static const KeyList keys = config::per_pet_keys();
    return keys;
}

const KeyList& PER_PET_PREFERENCE_KEYS() {
    static const KeyList keys = [] {
        KeyList result = without(PER_PET_KEYS(), POSITION_KEYS());
        std::sort(result.begin(), result.end());
        return result;
    }();
    return keys;
}

const KeyList& PER_PET_SETTING_KEYS() {
    static const KeyList keys = without(PER_PET_PREFERENCE_KEYS(), {"facing"});
    return keys;
}

const KeyList& SLOT_LOCAL_KEYS() {
    static const KeyList keys = {"user_customized"};
    return keys;
}

const KeyList& GEOMETRY_KEYS() {
    static const KeyList keys = {"rx", "ry", "screen_name", "facing", "scale"};
    return keys;
}

const KeyList& DEFERRED_PER_PET_KEYS() {
    static const KeyList keys = {"collision_friction", "collision_mass_scale",
                                 "collision_impulse_cap", "collision_restitution"};
    return keys;
}

const KeyList& PER_SLOT_SETTING_KEYS() {
    static const KeyList keys = without(PER_PET_SETTING_KEYS(), {"collision_enabled"});
    return keys;
}

}  // namespace pet
