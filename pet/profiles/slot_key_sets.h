// What "per-pet" means: the key sets of a slot profile, derived from the
// configuration key table so the two can never drift apart.
#pragma once

#include <string_view>
#include <vector>

namespace pet {

using KeyList = std::vector<std::string_view>;

// The 29 per-pet settings, alphabetical.
const KeyList& per_pet_setting_keys();
// The settings plus `facing` (a preference, not a position): 30, alphabetical.
const KeyList& per_pet_preference_keys();
// rx, ry, screen_name.
const KeyList& position_keys();
// The 33 keys a profile answers for: preferences plus positions.
const KeyList& per_pet_keys();
// user_customized, the flag local to a profile.
const KeyList& slot_local_keys();
// rx, ry, screen_name, facing, scale: what a geometry write may carry.
const KeyList& geometry_keys();
// Collision physics parameters that stay global and never enter a profile.
const KeyList& deferred_per_pet_keys();
// The settings without collision_enabled (28): what the overlay shell
// applies to each sprite from its own profile.
const KeyList& per_slot_setting_keys();

bool contains_key(const KeyList& keys, std::string_view key);

}  // namespace pet
