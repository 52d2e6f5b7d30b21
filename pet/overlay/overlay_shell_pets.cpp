// The windows' visibility as the menus and the tray change it: every window
// with all its pets at once.
#include "pet/base/logging.h"
#include "pet/overlay/host_extras.h"
#include "pet/overlay/overlay_shell.h"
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

bool OverlayShell::pointer_held() const {
    for (ScreenHost* host : topology_->hosts()) {
        if (host->overlay().holds_pointer()) {
            return true;
        }
    }
    return false;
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
        // A window the compositor check kept hidden plays nothing.
        if (pets_visible() && !(driver_ && driver_->suspended())) {
            for (sprite::PetSprite* sprite : roster_->all_sprites()) {
                if (sprite->visible()) {
                    sprite->resume_clip();
                }
            }
        }
        roster_->for_each_library(options_.library_ops.resume_warm, "overlay: 恢复动画预热失败");
        alerts_->windows_shown();
        music_->sync();
    } else {
        for (ScreenHost* host : topology_->hosts()) {
            host->overlay().hide();
        }
        alerts_->windows_hidden();
        for (HostExtras* extras : topology_->all_extras()) {
            extras->peek().pause();
        }
        // Hidden pets start no decoder: clips hold their frame, warming stops.
        for (sprite::PetSprite* sprite : roster_->all_sprites()) {
            sprite->pause_clip();
        }
        roster_->for_each_library(options_.library_ops.pause_warm, "overlay: 暂停动画预热失败");
        music_->stop_polling();
        // Where the pets come back from is the tray's to say: a desktop may
        // have none.
        log::info("overlay: 桌宠已隐藏");
    }
    if (driver_) {
        driver_->note_sprite_visibility_changed();
    }
    emit visibility_changed();
}

void OverlayShell::toggle_pet_visible() {
    set_pet_visible(!pets_visible());
}

}  // namespace pet::overlay
