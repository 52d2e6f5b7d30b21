// A drag across screens: while the pointer holds a pet its clamp domain
// spans every window, the neighbouring windows draw the part of it that
// lies over their screens, and at the release the window whose physical
// area holds the body centre takes it. A pet never changes window during
// the drag itself.

#include <algorithm>

#include "pet/base/logging.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/screen_ratio.h"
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

std::vector<PhysicalWindow> OverlayShell::physical_windows() const {
    std::vector<PhysicalWindow> out;
    for (const auto& host : hosts_) {
        out.push_back(physical_window(*host));
    }
    return out;
}

QPointF OverlayShell::sprite_pos_in(const motion::PetSprite& sprite, const ScreenHost& own,
                                    const ScreenHost& other) const {
    return map_between_windows(sprite.pos(), physical_window(own), physical_window(other));
}

std::optional<QRectF> OverlayShell::drag_domain_local(const ScreenHost& host) const {
    const auto list = hosts();
    const auto it = std::find(list.begin(), list.end(), &host);
    if (it == list.end()) {
        return std::nullopt;
    }
    return overlay::drag_domain_local(physical_windows(),
                                      static_cast<std::size_t>(it - list.begin()));
}

void OverlayShell::on_drag_committed(motion::PetSprite& sprite) {
    ScreenHost* host = host_for_sprite(&sprite);
    if (host && host->overlay().edge_peek()) {
        host->overlay().edge_peek()->on_sprite_drag_started(sprite);
    }
    relax_drag_domain(sprite);
}

void OverlayShell::relax_drag_domain(motion::PetSprite& sprite) {
    ScreenHost* host = host_for_sprite(&sprite);
    // Crossing screens off: the pet keeps its standable rectangles, and
    // nothing is saved at the end of the drag.
    if (!host || !cross_screen_allowed_) {
        return;
    }
    std::optional<QRectF> domain;
    if (multi_mode_) {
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

void OverlayShell::hand_over_drag(motion::PetSprite& sprite, const QPoint& /*global*/) {
    if (multi_mode_) {
        sync_drag_projection(&sprite);
    }
}

void OverlayShell::sync_drag_projection(motion::PetSprite* sprite) {
    motion::PetSprite* target = sprite ? sprite : drag_relaxed_sprite_.data();
    ScreenHost* own = host_of(target);
    for (ScreenHost* host : hosts()) {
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

void OverlayShell::clear_drag_projection() {
    if (!drag_relaxed_sprite_) {
        return;
    }
    for (ScreenHost* host : hosts()) {
        host->overlay().clear_projection(drag_relaxed_sprite_.data());
    }
}

void OverlayShell::on_grab_finished() {
    restore_drag_domain();
}

void OverlayShell::restore_drag_domain() {
    // No ghost half stays behind on a neighbouring window.
    clear_drag_projection();
    if (multi_mode_ && drag_relaxed_sprite_) {
        place_sprite_in_physical_screen(drag_relaxed_sprite_.data(), nullptr, true);
    }
    motion::PetSprite* sprite = std::exchange(drag_relaxed_sprite_, nullptr).data();
    if (!sprite) {
        return;
    }
    ScreenHost* host = host_for_sprite(sprite);
    if (!host) {
        return;
    }
    // Back onto the nearest real screen when dropped in a gap.
    host->apply_activity(*sprite);
    sprite->set_pos(sprite->pos());
    // A drop makes the screen the pet's own, unless its own screen is only
    // away: then it is a guest here and keeps its assignment.
    const Pet* pet = pet_of(sprite);
    const QString stored = pet ? stored_screen_name(pet->slot) : QString();
    const bool own_screen_away =
        pet && (!pet->awaiting_screen.isEmpty() ||
                (!pet->pending_screen && !stored.isEmpty() && !screen_by_name(stored)));
    if (!own_screen_away) {
        remember_sprite_screen(*sprite, screen_of_sprite(sprite));
    }
    save_sprite_geometry(*sprite);
}

bool OverlayShell::place_sprite_in_physical_screen(motion::PetSprite* sprite, ScreenHost* host,
                                                   bool persist) {
    ScreenHost* own = host ? host : host_of(sprite);
    if (!own || !sprite) {
        return false;
    }
    const std::vector<ScreenHost*> list = hosts();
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
    bind_position_listener(*sprite);
    if (persist) {
        remember_sprite_screen(*sprite, target.screen());
    }
    return true;
}

bool OverlayShell::hand_over_sprite(motion::PetSprite* sprite, ScreenHost* target,
                                    std::optional<QPointF> global_pos) {
    ScreenHost* source = host_of(sprite);
    if (!source || !target) {
        return false;
    }
    if (source != target) {
        // The clip keeps playing: decoder and current frame stay.
        source->overlay().remove_sprite(sprite, false);
        target->overlay().add_sprite(sprite);
        sprite->set_bounds(QRectF(target->bounds()));
    }
    if (global_pos) {
        sprite->set_pos(*global_pos - QPointF(target->overlay().geometry().topLeft()));
    }
    target->apply_activity(*sprite);
    sprite->set_home_screen(target->screen());
    if (source != target) {
        bind_position_listener(*sprite);
    }
    return true;
}

QPointF OverlayShell::pos_from_ratios(double rx, double ry, const motion::PetSprite* sprite,
                                      std::optional<QRect> bounds) const {
    if (!sprite) {
        sprite = pets_.empty() ? nullptr : pets_.front().sprite.get();
    }
    if (!sprite) {
        return {};
    }
    return overlay::pos_from_ratios(*sprite, QPointF(rx, ry),
                                    bounds.value_or(screen_rect_of(sprite)));
}

bool OverlayShell::save_sprite_geometry(motion::PetSprite& sprite) {
    return save_child_geometry(&sprite) == GeometrySave::Saved;
}

}  // namespace pet::overlay
