// An answer that one pet of the overlay asked for (its balance) lands on
// that very pet: the application's pet surface over the pet's service
// presenter, asked again when the answer arrives, and absent once that pet
// left, was rebuilt for its slot or the overlay went.
#pragma once

#include <functional>

#include "pet/app/pet_host.h"

namespace pet::sprite {
class PetSprite;
}

namespace pet::overlay {
class OverlayShell;
}

namespace pet::app {

// GUI thread only; null whenever the asking pet cannot speak now.
std::function<PetHost*()> asking_pet_host(overlay::OverlayShell& shell, sprite::PetSprite& sprite);

}  // namespace pet::app
