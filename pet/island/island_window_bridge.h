// The island window's side of its wall: follows the capsule's moves,
// resizes, shows and hides into the pets' world of one composite window,
// with no wall for the docked strip, a running tween or a hidden island,
// and tells that window when the island is being dragged.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "pet/island/island_collision_bridge.h"

namespace pet::island {

class DynamicIsland;

// The composite window whose world holds the wall.
class IslandHostWindow {
  public:
    virtual ~IslandHostWindow() = default;
    // Its top-left in global coordinates: the world's origin.
    virtual QPoint global_top_left() const = 0;
    // Slower pointer polling while the island is dragged over the pets.
    virtual void set_drag_active(bool active) = 0;
    // A pet of that window is pressed: its own press keeps the polling.
    virtual bool pet_press_in_progress() const = 0;
};

class IslandWindowBridge {
  public:
    struct Parts {
        DynamicIsland* island = nullptr;
        WallWorld* world = nullptr;
        IslandHostWindow* host = nullptr;
        // On a hit; the island's own wobble without one.
        std::function<void(double, double, double)> bump;
        std::string member_id = ISLAND_MEMBER_ID;
        std::function<double()> clock;
        std::function<void()> kinetic;
        // Runs first in every sync: the overlay's check that the island
        // still lies on this window's screen.
        std::function<void()> on_sync;
    };

    explicit IslandWindowBridge(Parts parts);
    ~IslandWindowBridge();
    IslandWindowBridge(const IslandWindowBridge&) = delete;
    IslandWindowBridge& operator=(const IslandWindowBridge&) = delete;

    void attach(WallWorld* world);
    void detach();
    void close() { detach(); }
    // The host window's top-left moved; the jump is no island motion.
    void set_origin(QPoint origin);
    // Another screen's world and window; without a host the old one stays.
    void rebind(WallWorld* world, IslandHostWindow* host);
    void sync_geometry();

    IslandCollisionBridge& core() { return *core_; }
    const IslandCollisionBridge& core() const { return *core_; }

  private:
    class EventWatch;
    struct GeometrySlot {
        IslandWindowBridge* bridge;
        void operator()() const { bridge->sync_geometry(); }
    };

    void wire_island();
    void unwire_island();
    void relay_drag(bool active);

    QPointer<DynamicIsland> island_;
    IslandHostWindow* host_ = nullptr;
    QPoint origin_;
    std::function<void()> on_sync_;
    std::unique_ptr<EventWatch> watch_;
    bool filter_installed_ = false;
    std::unique_ptr<IslandCollisionBridge> core_;
};

}  // namespace pet::island
