// What "per-pet" means: the key sets of a slot profile, derived from the
// configuration key table so the two can never drift apart.
#pragma once

#include <string_view>
#include <vector>

namespace pet {

using KeyList = std::vector<std::string_view>;

// The 29 per-pet settings, alphabetical.
const KeyList& PER_PET_SETTING_KEYS();
// The settings plus `facing` (a preference, not a position): 30, alphabetical.
const KeyList& PER_PET_PREFERENCE_KEYS();
// rx, ry, screen_name.
const KeyList& POSITION_KEYS();
// The 33 keys a profile answers for: preferences plus positions.
const KeyList& PER_PET_KEYS();
// user_customized, the flag local to a profile.
const KeyList& SLOT_LOCAL_KEYS();
// rx, ry, screen_name, facing, scale: what a geometry write may carry.
const KeyList& GEOMETRY_KEYS();
// Collision physics parameters that stay global and never enter a profile.
const KeyList& DEFERRED_PER_PET_KEYS();
// The settings without collision_enabled (28): what the overlay shell
// applies to each sprite from its own profile.
const KeyList& PER_SLOT_SETTING_KEYS();

bool contains_key(const KeyList& keys, std::string_view key);

}  // namespace pet
