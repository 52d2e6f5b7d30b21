// Selecting the pet a process was started for (--slot N).
#include "pet/overlay/overlay_shell.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

bool OverlayShell::select_slot(int slot) {
    sprite::PetSprite* target = roster_->sprite_for_slot(slot);
    if (!target) {
        return false;
    }
    target->set_visible(true);
    for (ScreenHost* host : topology_->hosts()) {
        host->overlay().show();
        host->overlay().start();
    }
    alerts_->windows_shown();
    ScreenHost* host = topology_->host_for_sprite(target);
    if (!host) {
        return false;
    }
    ShellOverlayWindow& window = host->overlay();
    window.raise();
    // The composite windows refuse the focus by design, so that the pets
    // never take it from the user's work: asking to activate one would
    // only earn a warning from the window system layer.
    if (!window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        window.activateWindow();
    }
    return true;
}

}  // namespace pet::overlay
