// A pet's own settings: written into its profile, read back at once, and
// applied where it stands with the one size rule.
#include <QPoint>

#include <cmath>
#include <exception>

#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/overlay/alert_carrier.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/pet_self_talk.h"
#include "pet/overlay/pet_stage.h"
#include "pet/overlay/profile_fields.h"
#include "pet/overlay/sprite_bubble_follower.h"
#include "pet/overlay/window_capabilities.h"
#include "pet/profiles/profile_errors.h"
#include "pet/profiles/slot_key_sets.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

bool MountedPet::persist_setting(std::string_view key, const json::Json& value) {
    if (key.empty() || !contains_key(per_pet_keys(), key) || options_.config_dir.empty()) {
        return false;
    }
    json::Json values = json::Json::object();
    values[std::string(key)] = value;
    SettingsWriteOptions customized;
    customized.user_customized = true;
    const ProfileResult result =
        write_profile_settings(options_.config_dir, slot_, values, customized);
    if (!result.ok()) {
        log::warning(QStringLiteral("overlay: slot-%1 设置未保存：%2 (%3)")
                         .arg(slot_)
                         .arg(qtext(std::string(status_text(result.status))), qtext(result.reason))
                         .toStdString());
        return false;
    }
    // What was just written is what the pet's view answers from now on,
    // not only once the folder watch has seen the file.
    forget_settings();
    return true;
}

bool MountedPet::reapply_profile() {
    forget_settings();
    // Its self-talk reads the profile afresh, even one that cannot be
    // applied below.
    if (self_talk_) {
        self_talk_->reload();
    }
    json::Json profile = json::Json::object();
    if (!options_.config_dir.empty()) {
        const SlotProfile read = read_slot_profile(options_.config_dir, slot_);
        // A missing profile reads as empty: the main configuration stands in.
        if (read.status != JsonReadStatus::Ok && read.status != JsonReadStatus::Missing) {
            log::warning(QStringLiteral("overlay: slot-%1 档案读取失败（%2），跳过")
                             .arg(slot_)
                             .arg(QString::fromStdString(status_word(read.status)))
                             .toStdString());
            return false;
        }
        if (read.status == JsonReadStatus::Ok) {
            profile = read.data;
        }
    }
    // A profile written elsewhere (the settings window) may name another
    // character; a profile that names none keeps what the pet wears.
    const QPoint centre = sprite_->body_rect().center();
    const auto character = profile.find("character");
    if (character != profile.end() && character->is_string() &&
        !character->get<std::string>().empty() && character->get<std::string>() != character_ &&
        !wear_character(character->get<std::string>(), false)) {
        return false;
    }
    const auto facing = profile.find("facing");
    if (facing != profile.end() && facing->is_string()) {
        const std::string side = facing->get<std::string>();
        if (side == "left" || side == "right") {
            sprite_->set_facing(side == "left" ? motion::Facing::Left : motion::Facing::Right);
        }
    }
    // A new body box or facing keeps the pet where it stood: a re-applied
    // profile never moves a pet. A new size follows the one size rule.
    sprite_->set_pos(sprite_->pos() + QPointF(centre - sprite_->body_rect().center()));
    apply_settings(profile);
    refresh_bubble_style();
    return true;
}

void MountedPet::apply_settings(const json::Json& profile) {
    const SpriteSettings settings = read_sprite_settings(profile, options_.config);
    sprite_->set_throw_speed_cap(settings.throw_speed_cap);
    sprite_->set_drag_physics(settings.drag_physics);
    sprite_->set_drop_gravity(settings.drop_gravity);
    set_scale(settings.scale);
    sprite_->set_ffmpeg_recycle_minutes(settings.recycle_minutes);
    if (settings.playback_speed != sprite_->playback_speed()) {
        sprite_->set_playback_speed(settings.playback_speed);
    }
    sprite_->set_collision_enabled(settings.collision_enabled);
}

bool MountedPet::set_scale(double scale) {
    if (std::abs(scale - sprite_->scale()) <= 1e-9) {
        return true;
    }
    // The feet stay where they stood: the canvas grows up and to both sides.
    const QRect before = sprite_->body_rect();
    try {
        sprite_->set_scale(scale);
    } catch (const std::exception&) {
        log::debug("overlay: scale 应用失败");
        return false;
    }
    const QRect after = sprite_->body_rect();
    sprite_->set_pos(sprite_->pos() + QPointF(before.center().x() - after.center().x(),
                                              before.bottom() - after.bottom()));
    // A new size alone sends no position report: the bubble is told here.
    if (follower_) {
        follower_->refresh_anchor();
        follower_->reflow();
    }
    return true;
}

}  // namespace pet::overlay
