// Stands in for the overlay window that draws a sprite: installs the dirty
// and kinetic callbacks and records every call.
#pragma once

#include <vector>

#include "pet/sprite/pet_sprite.h"

namespace pet::testing {

class RecordingSpriteHost {
  public:
    std::vector<sprite::PaintChange> dirty;
    int kinetic = 0;

    void attach(sprite::PetSprite& sprite) {
        sprite.set_dirty_callback([this](const QRect& old_bounds, const QRect& new_bounds) {
            dirty.push_back({old_bounds, new_bounds});
        });
        sprite.set_kinetic_callback([this] { ++kinetic; });
    }
    void clear() {
        dirty.clear();
        kinetic = 0;
    }
    // The union of every reported rectangle: what the window repainted.
    QRect repainted() const {
        QRect out;
        for (const auto& change : dirty) {
            out = out.united(change.old_bounds).united(change.new_bounds);
        }
        return out;
    }
};

}  // namespace pet::testing
