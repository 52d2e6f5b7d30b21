#include "pet/config/character_display_name.h"

namespace pet {

namespace {

CharacterNameLookup& installed_lookup() {
    static CharacterNameLookup lookup;
    return lookup;
}

}  // namespace

void install_character_name_lookup(CharacterNameLookup lookup) {
    installed_lookup() = std::move(lookup);
}

std::string catalogue_display_name(std::string_view character_id) {
    const CharacterNameLookup& lookup = installed_lookup();
    return lookup ? lookup(character_id) : std::string(character_id);
}

}  // namespace pet
