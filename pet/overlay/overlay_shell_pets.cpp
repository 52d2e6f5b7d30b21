// What the menus and the tray do to the running pets: visibility of one pet
// and of every window, the default corner and the character switch.
#include <QScreen>

#include "pet/base/logging.h"
#include "pet/overlay/host_extras.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/screen_layout.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

bool OverlayShell::pets_visible() const {
    for (ScreenHost* host : topology_->hosts()) {
        if (host->overlay().isVisible()) {
            return true;
        }
    }
    return false;
}

bool OverlayShell::clips_playable() const {
    return pets_visible() && !(driver_ && driver_->suspended());
}

void OverlayShell::set_sprite_visible(motion::PetSprite* sprite, bool visible) {
    if (!sprite || !roster_->slot_of(sprite)) {
        return;
    }
    sprite->set_visible(visible);
    // Two owners pause clips: the windows' visibility (and the driver's
    // suspension) and the pet's own; a clip runs only when neither holds it.
    if (visible && clips_playable()) {
        sprite->resume_clip();
    } else {
        sprite->pause_clip();
    }
    if (driver_) {
        driver_->note_sprite_visibility_changed();
    }
    bubbles_->sprite_visibility_changed(*sprite, visible);
    emit visibility_changed();
}

void OverlayShell::set_pet_visible(bool visible) {
    if (visible) {
        for (ScreenHost* host : topology_->hosts()) {
            host->overlay().show();
            host->overlay().start();
        }
        for (HostExtras* extras : topology_->all_extras()) {
            extras->peek().resume();
        }
        if (clips_playable()) {
            for (motion::PetSprite* sprite : roster_->all_sprites()) {
                if (sprite->visible()) {
                    sprite->resume_clip();
                }
            }
        }
        roster_->for_each_library(options_.library_ops.resume_warm, "overlay: 恢复动画预热失败");
        bubbles_->windows_shown();
        music_->sync();
    } else {
        for (ScreenHost* host : topology_->hosts()) {
            host->overlay().hide();
        }
        bubbles_->windows_hidden();
        for (HostExtras* extras : topology_->all_extras()) {
            extras->peek().pause();
        }
        // Hidden pets start no decoder: clips hold their frame, warming stops.
        for (motion::PetSprite* sprite : roster_->all_sprites()) {
            sprite->pause_clip();
        }
        roster_->for_each_library(options_.library_ops.pause_warm, "overlay: 暂停动画预热失败");
        music_->stop_polling();
        log::info("overlay: 桌宠已隐藏（托盘「显示 / 隐藏」可恢复）");
    }
    if (driver_) {
        driver_->note_sprite_visibility_changed();
    }
    emit visibility_changed();
}

void OverlayShell::toggle_pet_visible() {
    set_pet_visible(!pets_visible());
}

void OverlayShell::go_default_corner(motion::PetSprite* sprite) {
    motion::PetSprite* target = sprite ? sprite : roster_->main_sprite();
    ScreenHost* host = topology_->host_of(target);
    if (!target || !host) {
        return;
    }
    // A peek left running would keep its tilted pose in the corner and
    // throw the pet back to the old edge on the next click.
    if (HostExtras* extras = topology_->extras_of(host)) {
        extras->peek().cancel(*target, motion::ProbeCancelReason::ReturnCorner);
    }
    const QRect rect = topology_->screen_rect_in(*host, topology_->screen_of_sprite(target));
    target->set_pos(QPointF(default_corner_pos(rect, target->rect().size())));
    persistence_->save_sprite_geometry(*target);
}

bool OverlayShell::switch_character(motion::PetSprite* sprite, const std::string& character_id) {
    motion::PetSprite* target = sprite ? sprite : roster_->main_sprite();
    const bool done = roster_->switch_character(target, character_id);
    if (done && target) {
        // A spin holds the old character's pose.
        golden_spin_.forget(*target);
    }
    return done;
}

}  // namespace pet::overlay
