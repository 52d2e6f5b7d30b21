// How a pet crosses from one composite window to another under the pointer.
#include "pet/overlay/drag_handover.h"

#include <algorithm>

#include "pet/base/logging.h"
#include "pet/overlay/geometry_persistence.h"
#include "pet/overlay/screen_topology.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

PhysicalWindow physical_window(const ScreenHost& host) {
    const ShellOverlayWindow& window = host.overlay();
    const QScreen* screen = host.screen();
    const double dpr = window.devicePixelRatioF();
    const QPoint top_left = window.geometry().topLeft();
    return {screen ? physical_origin(top_left, screen->geometry(), dpr) : top_left,
            window.geometry().size(), dpr};
}

}  // namespace

DragHandover::DragHandover(ScreenTopology& topology, GeometryPersistence& persistence)
    : topology_(topology), persistence_(persistence) {}

std::vector<PhysicalWindow> DragHandover::physical_windows() const {
    std::vector<PhysicalWindow> out;
    for (const ScreenHost* host : topology_.hosts()) {
        out.push_back(physical_window(*host));
    }
    return out;
}

QPointF DragHandover::sprite_pos_in(const sprite::PetSprite& sprite, const ScreenHost& own,
                                    const ScreenHost& other) const {
    return map_between_windows(sprite.pos(), physical_window(own), physical_window(other));
}

std::optional<QRectF> DragHandover::drag_domain_local(const ScreenHost& host) const {
    const auto list = topology_.hosts();
    const auto it = std::find(list.begin(), list.end(), &host);
    if (it == list.end()) {
        return std::nullopt;
    }
    return overlay::drag_domain_local(physical_windows(),
                                      static_cast<std::size_t>(it - list.begin()));
}

void DragHandover::on_drag_committed(sprite::PetSprite& sprite) {
    ScreenHost* host = topology_.host_for_sprite(&sprite);
    if (host && host->overlay().edge_peek()) {
        host->overlay().edge_peek()->on_sprite_drag_started(sprite);
    }
    relax_drag_domain(sprite);
}

void DragHandover::relax_drag_domain(sprite::PetSprite& sprite) {
    ScreenHost* host = topology_.host_for_sprite(&sprite);
    // Crossing screens off: the pet keeps its standable rectangles, and
    // nothing is saved at the end of the drag.
    if (!host || !topology_.cross_screen_allowed()) {
        return;
    }
    std::optional<QRectF> domain;
    if (topology_.multi_mode()) {
        domain = drag_domain_local(*host);
    } else if (host->bounds().width() > 0 && host->bounds().height() > 0) {
        // Gaps between screens included: the release puts the pet back on a
        // real screen.
        domain = QRectF(host->bounds());
    }
    if (!domain) {
        return;
    }
    // The relaxed domain contains the old one, so the pet does not move.
    sprite.set_clamp_rects(QList<QRectF>{*domain});
    drag_relaxed_sprite_ = &sprite;
}

void DragHandover::hand_over_drag(sprite::PetSprite& sprite, const QPoint& /*global*/) {
    if (topology_.multi_mode()) {
        sync_drag_projection(&sprite);
    }
}

void DragHandover::sync_drag_projection(sprite::PetSprite* sprite) {
    sprite::PetSprite* target = sprite ? sprite : drag_relaxed_sprite_.data();
    ScreenHost* own = topology_.host_of(target);
    for (ScreenHost* host : topology_.hosts()) {
        if (!target) {
            continue;
        }
        if (!own || host == own) {
            host->overlay().clear_projection(target);
            continue;
        }
        // Each window clips to its own area, so the halves meet at the seam.
        const QPointF there = sprite_pos_in(*target, *own, *host);
        host->overlay().set_projection(target, there - target->pos(), 1.0);
    }
}

void DragHandover::clear_drag_projection() {
    if (!drag_relaxed_sprite_) {
        return;
    }
    for (ScreenHost* host : topology_.hosts()) {
        host->overlay().clear_projection(drag_relaxed_sprite_.data());
    }
}

void DragHandover::on_grab_finished() {
    restore_drag_domain();
}

void DragHandover::restore_drag_domain() {
    // No ghost half stays behind on a neighbouring window.
    clear_drag_projection();
    if (topology_.multi_mode() && drag_relaxed_sprite_) {
        place_sprite_in_physical_screen(drag_relaxed_sprite_.data(), nullptr, true);
    }
    sprite::PetSprite* sprite = std::exchange(drag_relaxed_sprite_, nullptr).data();
    if (!sprite) {
        return;
    }
    ScreenHost* host = topology_.host_for_sprite(sprite);
    if (!host) {
        return;
    }
    // Back onto the nearest real screen when dropped in a gap.
    host->apply_activity(*sprite);
    sprite->set_pos(sprite->pos());
    // A drop makes the screen the pet's own, unless its own screen is only
    // away: then it is a guest here and keeps its assignment.
    if (!persistence_.own_screen_away(*sprite)) {
        persistence_.remember_sprite_screen(*sprite, topology_.screen_of_sprite(sprite));
    }
    persistence_.save_sprite_geometry(*sprite);
}

bool DragHandover::place_sprite_in_physical_screen(sprite::PetSprite* sprite, ScreenHost* host,
                                                   bool persist) {
    ScreenHost* own = host ? host : topology_.host_of(sprite);
    if (!own || !sprite) {
        return false;
    }
    const std::vector<ScreenHost*> list = topology_.hosts();
    const auto own_at = std::find(list.begin(), list.end(), own);
    if (own_at == list.end()) {
        return false;
    }
    // Physical, because under mixed ratios the logical desktop is not one
    // continuous plane.
    const auto index = window_at_physical(
        physical_windows(), static_cast<std::size_t>(own_at - list.begin()), body_centre(*sprite));
    if (!index) {
        return false;
    }
    ScreenHost& target = *list[*index];
    const QPointF pos = sprite_pos_in(*sprite, *own, target);
    own->overlay().remove_sprite(sprite, false);
    target.overlay().add_sprite(sprite);
    sprite->set_bounds(QRectF(target.bounds()));
    sprite->set_pos(pos);
    target.apply_activity(*sprite);
    sprite->set_home_screen(target.screen());
    persistence_.bind_position_listener(*sprite);
    if (rehomed_) {
        rehomed_(*sprite);
    }
    if (persist) {
        persistence_.remember_sprite_screen(*sprite, target.screen());
    }
    return true;
}

void DragHandover::after_advance(const std::vector<sprite::PetSprite*>& sprites) {
    // One screen, the common case: nothing to judge on every tick.
    if (!topology_.several_screens()) {
        return;
    }
    if (topology_.multi_mode()) {
        for (sprite::PetSprite* sprite : sprites) {
            if (!sprite->dragging()) {
                place_sprite_in_physical_screen(sprite);
            }
        }
        sync_drag_projection();
    }
    topology_.sync_sprite_screens();
}

}  // namespace pet::overlay
