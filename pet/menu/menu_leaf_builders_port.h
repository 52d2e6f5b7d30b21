// The registry's way to the leaf builder families (animation submenus, the
// pet's controls and feature submenus, the music and memory entries, the
// weather entries): one builder per action id. A family that is not part
// of this build is an absent object: its ids get a builder that declines,
// so their entries stay out of the menu and nothing else changes.
// music_align_ready is in menu_music_entries.h.
#pragma once

#include <string_view>

#include "pet/menu/menu_action_registry.h"

namespace pet::menu {

MenuActionBuilder leaf_builder(std::string_view action_id);

}  // namespace pet::menu
