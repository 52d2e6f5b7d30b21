// A drag across screens: while the pointer holds a pet its clamp domain
// spans every window, the neighbouring windows draw the part of it that
// lies over their screens, and at the release the window whose physical
// area holds the body centre takes it. A pet never changes window during
// the drag itself. GUI thread only.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

#include "pet/overlay/screen_ratio.h"

namespace pet::motion {
class PetSprite;
}  // namespace pet::motion

namespace pet::overlay {

class GeometryPersistence;
class ScreenHost;
class ScreenTopology;

class DragHandover {
  public:
    DragHandover(ScreenTopology& topology, GeometryPersistence& persistence);
    DragHandover(const DragHandover&) = delete;
    DragHandover& operator=(const DragHandover&) = delete;

    // The pet whose domain a running drag relaxed, else nothing.
    motion::PetSprite* drag_relaxed_sprite() const { return drag_relaxed_sprite_.data(); }

    // What a window reports of its drag.
    void on_drag_committed(motion::PetSprite& sprite);
    void hand_over_drag(motion::PetSprite& sprite, const QPoint& global);
    void on_grab_finished();

    // Gives a sprite to the window whose physical area holds its physical
    // body centre; false when it stays.
    bool place_sprite_in_physical_screen(motion::PetSprite* sprite, ScreenHost* host = nullptr,
                                         bool persist = false);
    void sync_drag_projection(motion::PetSprite* sprite = nullptr);
    // After each tick's advance: a thrown or pushed pet of `sprites` changes
    // window here; a dragged one only at its release.
    void after_advance(const std::vector<motion::PetSprite*>& sprites);
    // Told after a pet changed window, so that what follows it moves along.
    void set_rehomed(std::function<void(motion::PetSprite&)> rehomed) {
        rehomed_ = std::move(rehomed);
    }

  private:
    void relax_drag_domain(motion::PetSprite& sprite);
    std::optional<QRectF> drag_domain_local(const ScreenHost& host) const;
    void clear_drag_projection();
    void restore_drag_domain();
    // One entry per host, in host order.
    std::vector<PhysicalWindow> physical_windows() const;
    QPointF sprite_pos_in(const motion::PetSprite& sprite, const ScreenHost& own,
                          const ScreenHost& other) const;

    ScreenTopology& topology_;
    GeometryPersistence& persistence_;
    QPointer<motion::PetSprite> drag_relaxed_sprite_;
    std::function<void(motion::PetSprite&)> rehomed_;
};

}  // namespace pet::overlay
