// The overlay shell's settings pass: what the configuration asks of the
// composite windows (stay-on-top, click-through, position lock, Shift-drag,
// opacity), of each screen's behaviour and collision world and of each pet,
// and the automatic click-through while the cursor is hidden.
#include <QString>

#include <cmath>
#include <exception>

#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_self_talk.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/window_capabilities.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/sprite_collision_world.h"

namespace pet::overlay {

void OverlayShell::refresh_settings() {
    // Keys that are not per pet come from the main configuration, which
    // just changed under every pet's cached view.
    if (bubbles_) {
        bubbles_->invalidate_sprite_configs();
    }
    // So does every pet's self-talk.
    if (roster_) {
        for (const auto& pet : roster_->pets()) {
            if (pet->self_talk()) {
                pet->self_talk()->reload();
            }
        }
    }
    apply_window_capabilities();
    if (music_) {
        music_->sync();
    }
}

void OverlayShell::apply_window_capabilities() {
    if (!topology_) {
        return;
    }
    const WindowCaps caps = read_window_caps(options_.config);
    user_mouse_through_ = caps.user_mouse_through;
    apply_effective_mouse_through();
    set_on_top(caps.on_top);
    for (ScreenHost* host : topology_->hosts()) {
        apply_host_window_caps(*host);
    }
    sync_sprite_settings();
    if (watcher_) {
        watcher_->set_fullscreen_enabled(caps.auto_hide_fullscreen);
        watcher_->set_cursor_enabled(caps.cursor_hidden_passthrough);
    }
    const HostBehaviourSettings behaviour = read_host_behaviour_settings(options_.config);
    for (ScreenHost* host : topology_->hosts()) {
        host->behavior().set_predict_lead_s(behaviour.predict_lead_s);
    }
}

void OverlayShell::apply_host_window_caps(ScreenHost& host) {
    const WindowCaps caps = read_window_caps(options_.config);
    // Covers every window, so one built later than the others catches up.
    set_on_top(caps.on_top);
    ShellOverlayWindow& window = host.overlay();
    window.set_effective_mouse_through(effective_mouse_through());
    window.set_lock_position(caps.lock_position);
    window.set_shift_drag_required(caps.shift_drag);
    window.apply_opacity(caps.opacity_percent);
}

bool OverlayShell::set_on_top(bool on) {
    if (!topology_) {
        return false;
    }
    bool changed = false;
    for (ScreenHost* host : topology_->hosts()) {
        ShellOverlayWindow& window = host->overlay();
        if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) {
            continue;
        }
        // The flag re-creates the native window, which hides it; the show
        // puts the native properties (input shape, no-activate) back.
        const bool was_visible = window.isVisible();
        window.setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (was_visible) {
            window.show();
        }
        changed = true;
    }
    if (changed) {
        log::info(QStringLiteral("overlay: 置顶切换为 %1").arg(on ? "on" : "off").toStdString());
    }
    return changed;
}

void OverlayShell::apply_effective_mouse_through() {
    if (!topology_) {
        return;
    }
    // Every window alike: one on a second screen must never swallow clicks
    // while the first lets them through. The click-through controller reads
    // it at its next poll.
    for (ScreenHost* host : topology_->hosts()) {
        host->overlay().set_effective_mouse_through(effective_mouse_through());
    }
}

json::Json OverlayShell::slot_profile(int slot, bool* ok) const {
    if (options_.config_dir.empty()) {
        if (ok) {
            *ok = true;
        }
        return json::Json::object();
    }
    const SlotProfile read = read_slot_profile(options_.config_dir, slot);
    // A missing profile reads as empty: the main configuration stands in.
    const bool usable = read.status == JsonReadStatus::Ok || read.status == JsonReadStatus::Missing;
    if (ok) {
        *ok = usable;
    }
    if (!usable) {
        log::warning(QStringLiteral("overlay: slot-%1 档案读取失败（%2），跳过")
                         .arg(slot)
                         .arg(QString::fromStdString(status_word(read.status)))
                         .toStdString());
    }
    return read.status == JsonReadStatus::Ok ? read.data : json::Json::object();
}

void OverlayShell::sync_sprite_settings() {
    sync_collision_physics();
    if (!roster_) {
        return;
    }
    for (motion::PetSprite* sprite : roster_->all_sprites()) {
        const std::optional<int> slot = roster_->slot_of(sprite);
        if (!slot) {
            apply_sprite_settings_to(*sprite, json::Json::object());
            if (bubbles_) {
                bubbles_->refresh_sprite_bubble_style(*sprite);
            }
            continue;
        }
        reapply_slot_profile(*slot);
    }
    const HostBehaviourSettings behaviour = read_host_behaviour_settings(options_.config);
    for (ScreenHost* host : topology_->hosts()) {
        host->behavior().set_no_move(behaviour.no_move);
        host->behavior().set_animation_gap_seconds(behaviour.animation_gap_seconds);
    }
}

void OverlayShell::sync_collision_physics() {
    if (!topology_) {
        return;
    }
    for (ScreenHost* host : topology_->hosts()) {
        read_collision_tunables(options_.config, host->collision().tunables());
    }
}

void OverlayShell::apply_sprite_settings_to(motion::PetSprite& sprite, const json::Json& profile) {
    const SpriteSettings settings = read_sprite_settings(profile, options_.config);
    sprite.set_throw_speed_cap(settings.throw_speed_cap);
    sprite.set_drag_physics(settings.drag_physics);
    sprite.set_drop_gravity(settings.drop_gravity);
    set_sprite_scale(sprite, settings.scale);
    sprite.set_ffmpeg_recycle_minutes(settings.recycle_minutes);
    if (settings.playback_speed != sprite.playback_speed()) {
        sprite.set_playback_speed(settings.playback_speed);
    }
    // Only a pet with a slot opts out of pet-to-pet collisions.
    sprite.set_collision_enabled(!roster_ || !roster_->slot_of(&sprite) ||
                                 settings.collision_enabled);
}

bool OverlayShell::set_sprite_scale(motion::PetSprite& sprite, double scale) {
    if (std::abs(scale - sprite.scale()) <= 1e-9) {
        return true;
    }
    // The feet stay where they stood: the canvas grows up and to both sides.
    const QRect before = sprite.body_rect();
    try {
        sprite.set_scale(scale);
    } catch (const std::exception&) {
        log::debug("overlay: scale 应用失败");
        return false;
    }
    const QRect after = sprite.body_rect();
    sprite.set_pos(sprite.pos() + QPointF(before.center().x() - after.center().x(),
                                          before.bottom() - after.bottom()));
    // A new size alone sends no position report: the bubble is told here.
    if (SpriteBubbleFollower* follower = bubbles_ ? bubbles_->follower_for(&sprite) : nullptr) {
        follower->refresh_anchor();
        follower->reflow();
    }
    return true;
}

bool OverlayShell::reapply_slot_profile(int slot) {
    if (MountedPet* pet = roster_ ? roster_->pet_for_slot(slot) : nullptr) {
        pet->forget_settings();
        // Its self-talk reads the profile afresh, even one that cannot be
        // applied below.
        if (pet->self_talk()) {
            pet->self_talk()->reload();
        }
    }
    motion::PetSprite* sprite = roster_ ? roster_->sprite_for_slot(slot) : nullptr;
    if (!sprite) {
        return true;
    }
    bool ok = false;
    const json::Json profile = slot_profile(slot, &ok);
    if (!ok) {
        return false;
    }
    // A profile written elsewhere (the settings window) may name another
    // character; a profile that names none keeps what the pet wears.
    const QPoint centre = sprite->body_rect().center();
    const auto character = profile.find("character");
    if (character != profile.end() && character->is_string() &&
        !character->get<std::string>().empty() &&
        character->get<std::string>() != roster_->character_of(sprite) &&
        !roster_->switch_character(sprite, character->get<std::string>(), false)) {
        return false;
    }
    const auto facing = profile.find("facing");
    if (facing != profile.end() && facing->is_string()) {
        const std::string side = facing->get<std::string>();
        if (side == "left" || side == "right") {
            sprite->set_facing(side == "left" ? motion::Facing::Left : motion::Facing::Right);
        }
    }
    // A new body box or facing keeps the pet where it stood: a re-applied
    // profile never moves a pet. A new size follows the one size rule.
    sprite->set_pos(sprite->pos() + QPointF(centre - sprite->body_rect().center()));
    apply_sprite_settings_to(*sprite, profile);
    if (bubbles_) {
        bubbles_->refresh_sprite_bubble_style(*sprite);
    }
    return true;
}

void OverlayShell::apply_settings_reset() {
    // The caller re-read the main configuration; the pets' own settings
    // live in their profiles, which a global reset leaves alone.
    apply_window_capabilities();
    sync_collision_physics();
}

// --- full-screen programs -----------------------------------------------------

void OverlayShell::on_fullscreen_changed(bool hit) {
    log::info(QStringLiteral("overlay: 全屏状态变化 hit=%1 auto_hidden=%2 why=%3")
                  .arg(hit ? "True" : "False", auto_hidden_ ? "True" : "False", QString())
                  .toStdString());
    if (!topology_ || !roster_) {
        return;
    }
    if (hit) {
        bool any_visible = false;
        for (ScreenHost* host : topology_->hosts()) {
            any_visible = any_visible || host->overlay().isVisible();
        }
        // Windows the user had hidden are not marked, so leaving full screen
        // does not show them.
        if (auto_hidden_ || !any_visible) {
            return;
        }
        auto_hidden_ = true;
        for (motion::PetSprite* sprite : roster_->all_sprites()) {
            sprite->pause_clip();
        }
        for (ScreenHost* host : topology_->hosts()) {
            host->overlay().hide();
        }
        bubbles_->windows_hidden();
        roster_->for_each_library(options_.library_ops.pause_warm,
                                  "overlay: 全屏隐藏时暂停预热失败");
        return;
    }
    if (!auto_hidden_) {
        return;
    }
    auto_hidden_ = false;
    for (ScreenHost* host : topology_->hosts()) {
        host->overlay().show();
        host->overlay().start();
    }
    if (!driver_ || !driver_->suspended()) {
        for (motion::PetSprite* sprite : roster_->all_sprites()) {
            // A pet the user hid by itself stays paused.
            if (sprite->visible()) {
                sprite->resume_clip();
            }
        }
    }
    roster_->for_each_library(options_.library_ops.resume_warm, "overlay: 全屏恢复时继续预热失败");
    bubbles_->windows_shown();
}

// --- hidden cursor ------------------------------------------------------------

bool OverlayShell::cursor_transition_blocked() const {
    if (!topology_) {
        return false;
    }
    for (ScreenHost* host : topology_->hosts()) {
        const ShellOverlayWindow& window = host->overlay();
        if (window.press_held() || window.grabbed_sprite()) {
            return true;
        }
    }
    return false;
}

void OverlayShell::on_cursor_visibility_changed(platform::CursorState state) {
    if (state == platform::CursorState::Hidden) {
        // A held pet is never dropped by a change under it; the watcher
        // repeats the state, so a later poll after the press catches it.
        if (!cursor_transition_blocked() && !auto_cursor_hidden_) {
            auto_cursor_hidden_ = true;
            apply_effective_mouse_through();
        }
        return;
    }
    if (state != platform::CursorState::Showing) {
        return;
    }
    if (cursor_transition_blocked()) {
        cursor_restore_pending_ = true;
        return;
    }
    cursor_restore_pending_ = false;
    if (auto_cursor_hidden_) {
        auto_cursor_hidden_ = false;
        apply_effective_mouse_through();
    }
}

void OverlayShell::converge_auto_cursor_hidden() {
    if (!auto_cursor_hidden_) {
        return;
    }
    if (cursor_transition_blocked()) {
        converge_pending_ = true;
        return;
    }
    cursor_restore_pending_ = false;
    converge_pending_ = false;
    auto_cursor_hidden_ = false;
    apply_effective_mouse_through();
}

void OverlayShell::on_press_ended() {
    if (cursor_restore_pending_) {
        cursor_restore_pending_ = false;
        auto_cursor_hidden_ = false;
        apply_effective_mouse_through();
    }
    if (converge_pending_) {
        converge_pending_ = false;
        converge_auto_cursor_hidden();
    }
}

}  // namespace pet::overlay
