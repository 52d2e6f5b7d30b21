// The island as the overlay's pets' wall: the overlay chooses the world and
// window of the island's screen, the island's bridge keeps its capsule in
// that world, and this file joins the two.
#pragma once

#include <QPointer>

#include <memory>

#include "pet/island/dynamic_island.h"
#include "pet/overlay/island_wall.h"

namespace pet::app {

// The island window as the overlay sees it.
class IslandWallSurface final : public overlay::IslandSurface {
  public:
    explicit IslandWallSurface(island::DynamicIsland* island) : island_(island) {}
    QScreen* current_screen() const override;
    island::DynamicIsland* island() const { return island_.data(); }

  private:
    QPointer<island::DynamicIsland> island_;
};

// Builds the wall of an island shown through an IslandWallSurface; any
// other surface, or an island already gone, gets none.
overlay::IslandBridgeFactory island_wall_factory();

}  // namespace pet::app
