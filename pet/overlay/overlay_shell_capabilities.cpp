// The overlay shell's settings pass: what the configuration asks of the
// composite windows (stay-on-top, click-through, position lock, Shift-drag,
// opacity), of each screen's behaviour and collision world and of each pet;
// and the full-screen hide.
#include <QString>

#include "pet/base/logging.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_self_talk.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/window_capabilities.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/sprite_collision_world.h"

namespace pet::overlay {

namespace {

void sync_collision_physics(ScreenTopology& topology, const SettingReader& config) {
    for (ScreenHost* host : topology.hosts()) {
        read_collision_tunables(config, host->collision().tunables());
    }
}

}  // namespace

void OverlayShell::refresh_settings() {
    // Keys that are not per pet come from the main configuration, which
    // just changed under every pet's cached view.
    // So does every pet's self-talk.
    if (roster_) {
        for (const auto& pet : roster_->pets()) {
            pet->forget_settings();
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
    cursor_->set_user_switch(caps.user_mouse_through);
    set_on_top(caps.on_top);
    for (ScreenHost* host : topology_->hosts()) {
        apply_host_window_caps(*host);
    }
    sync_collision_physics(*topology_, options_.config);
    if (roster_) {
        for (const auto& pet : roster_->pets()) {
            pet->reapply_profile();
        }
    }
    if (watcher_) {
        watcher_->set_fullscreen_enabled(caps.auto_hide_fullscreen);
        watcher_->set_cursor_enabled(caps.cursor_hidden_passthrough);
    }
    const HostBehaviourSettings behaviour = read_host_behaviour_settings(options_.config);
    for (ScreenHost* host : topology_->hosts()) {
        host->behavior().set_no_move(behaviour.no_move);
        host->behavior().set_animation_gap_seconds(behaviour.animation_gap_seconds);
        host->behavior().set_predict_lead_s(behaviour.predict_lead_s);
    }
}

void OverlayShell::apply_host_window_caps(ScreenHost& host) {
    const WindowCaps caps = read_window_caps(options_.config);
    // Covers every window, so one built later than the others catches up.
    set_on_top(caps.on_top);
    ShellOverlayWindow& window = host.overlay();
    window.set_effective_mouse_through(cursor_->effective());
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

void OverlayShell::apply_settings_reset() {
    // The caller re-read the main configuration; the pets' own settings
    // live in their profiles, which a global reset leaves alone.
    apply_window_capabilities();
    sync_collision_physics(*topology_, options_.config);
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
        for (sprite::PetSprite* sprite : roster_->all_sprites()) {
            sprite->pause_clip();
        }
        for (ScreenHost* host : topology_->hosts()) {
            host->overlay().hide();
        }
        alerts_->windows_hidden();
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
        for (sprite::PetSprite* sprite : roster_->all_sprites()) {
            // A pet the user hid by itself stays paused.
            if (sprite->visible()) {
                sprite->resume_clip();
            }
        }
    }
    roster_->for_each_library(options_.library_ops.resume_warm, "overlay: 全屏恢复时继续预热失败");
    alerts_->windows_shown();
}

}  // namespace pet::overlay
