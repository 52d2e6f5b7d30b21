// The catalogue's display name of a character, as the configuration store
// needs it for `character_display_name`. The catalogue lives in the media
// library, which builds on this one, so the application shell installs the
// real lookup at start; until then a character is shown by its id.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pet {

using CharacterNameLookup = std::function<std::string(std::string_view character_id)>;

// Installs the lookup (an empty one restores the default: the id itself).
// Call from the GUI thread before the stores are used.
void install_character_name_lookup(CharacterNameLookup lookup);

// The installed lookup's answer for the id.
std::string catalogue_display_name(std::string_view character_id);

}  // namespace pet
