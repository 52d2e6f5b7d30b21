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

namespace pet::sprite {
class PetSprite;
}  // namespace pet::sprite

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
    sprite::PetSprite* drag_relaxed_sprite() const { return drag_relaxed_sprite_.data(); }

    // What a window reports of its drag.
    void on_drag_committed(sprite::PetSprite& sprite);
    void hand_over_drag(sprite::PetSprite& sprite, const QPoint& global);
    void on_grab_finished();

    // Gives a sprite to the window whose physical area holds its physical
    // body centre; false when it stays.
    bool place_sprite_in_physical_screen(sprite::PetSprite* sprite, ScreenHost* host = nullptr,
                                         bool persist = false);
    void sync_drag_projection(sprite::PetSprite* sprite = nullptr);
    // After each tick's advance: a thrown or pushed pet of `sprites` changes
    // window here; a dragged one only at its release.
    void after_advance(const std::vector<sprite::PetSprite*>& sprites);
    // Told after a pet changed window, so that what follows it moves along.
    void set_rehomed(std::function<void(sprite::PetSprite&)> rehomed) {
        rehomed_ = std::move(rehomed);
    }

  private:
    void relax_drag_domain(sprite::PetSprite& sprite);
    std::optional<QRectF> drag_domain_local(const ScreenHost& host) const;
    void clear_drag_projection();
    void restore_drag_domain();
    // One entry per host, in host order.
    std::vector<PhysicalWindow> physical_windows() const;
    QPointF sprite_pos_in(const sprite::PetSprite& sprite, const ScreenHost& own,
                          const ScreenHost& other) const;

    ScreenTopology& topology_;
    GeometryPersistence& persistence_;
    QPointer<sprite::PetSprite> drag_relaxed_sprite_;
    std::function<void(sprite::PetSprite&)> rehomed_;
};

}  // namespace pet::overlay
