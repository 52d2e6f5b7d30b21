// What the windows, the menus and the tray do to one pet: its click, its
// spin, its own visibility, its corner and its look at the screen.
#include "pet/config_schema/typed_read.h"
#include "pet/overlay/host_extras.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/pet_stage.h"
#include "pet/overlay/screen_layout.h"
#include "pet/overlay/screen_look.h"
#include "pet/overlay/screen_topology.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/golden_spin.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

void MountedPet::on_click(const std::string& click_name) {
    stage_.clicked(*this, click_name);
}

bool MountedPet::route_click_golden_spin() {
    ScreenHost* host = topology_.host_for_sprite(sprite_.get());
    const HostExtras* extras = topology_.extras_of(host);
    if ((extras && extras->busy()) ||
        !config::read_setting(options_.config, config::keys::GOLDEN_SPIN_ON_CLICK)) {
        return false;
    }
    sprite::GoldenSpinSpriteHost& spin = stage_.golden_spin();
    spin.set_target(sprite_.get());
    // With click animations the turn waits for the click animation to end
    // (released by the link chain's edge), and the click goes on as usual.
    if (!config::read_setting(options_.config, config::keys::GOLDEN_SPIN_DIRECT) && host &&
        sprite_->library() && !host->behavior().categories(*sprite_->library()).clicks.empty()) {
        spin.controller().arm_after_click();
        return false;
    }
    spin.controller().cancel_pending();
    spin.controller().spin_direct();
    return true;
}

void MountedPet::set_visible(bool visible) {
    sprite_->set_visible(visible);
    // Two owners pause clips: the windows' visibility (and the driver's
    // suspension) and the pet's own; a clip runs only when neither holds it.
    if (visible && stage_.clips_playable()) {
        sprite_->resume_clip();
    } else {
        sprite_->pause_clip();
    }
    stage_.pet_visibility_changed(*this, visible);
}

void MountedPet::go_default_corner() {
    ScreenHost* host = topology_.host_of(sprite_.get());
    if (!host) {
        return;
    }
    // A peek left running would keep its tilted pose in the corner and
    // throw the pet back to the old edge on the next click.
    if (HostExtras* extras = topology_.extras_of(host)) {
        extras->peek().cancel(*sprite_, sprite::ProbeCancelReason::ReturnCorner);
    }
    const QRect rect = topology_.screen_rect_in(*host, topology_.screen_of_sprite(sprite_.get()));
    sprite_->set_pos(QPointF(default_corner_pos(rect, sprite_->rect().size())));
    stage_.save_geometry(*sprite_);
}

void MountedPet::look_at_screen() {
    if (ScreenLook* look = stage_.screen_look()) {
        look->look_at_screen(sprite_.get());
    }
}

}  // namespace pet::overlay
