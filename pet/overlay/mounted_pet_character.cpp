// A pet's character switch at run time: library first, profile second, so
// that a character that cannot load never reaches any profile.
#include <QPoint>
#include <QString>

#include <exception>
#include <memory>
#include <string>

#include "pet/base/logging.h"
#include "pet/media/catalogue.h"
#include "pet/media/clip_library.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/pet_stage.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/screen_topology.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/golden_spin.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

QString qtext_of(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

bool MountedPet::switch_character(const std::string& character_id) {
    const bool done = wear_character(character_id, true);
    if (done) {
        // A spin holds the old character's pose.
        stage_.golden_spin().forget(*sprite_);
        // Spawned pets never touch the chat, which talks as the main pet.
        if (slot_ == 0) {
            stage_.main_character_changed(character_);
        }
    }
    return done;
}

bool MountedPet::wear_character(const std::string& character_id, bool persist) {
    if (character_id.empty()) {
        return false;
    }
    if (character_id == character_) {
        return true;
    }
    const bool main = slot_ == 0;
    const std::string builtin(media::DEFAULT_CHARACTER);
    std::string used = character_id;
    std::unique_ptr<media::ClipLibrary> library;
    try {
        library = options_.load_library(character_id);
    } catch (const media::MissingAssetsError& error) {
        if (main || character_id == builtin) {
            log::warning(QStringLiteral("overlay: 切换角色建库失败 %1：%2")
                             .arg(qtext_of(character_id), QString::fromUtf8(error.what()))
                             .toStdString());
            return false;
        }
        log::warning(QStringLiteral("overlay: slot-%1 角色 %2 素材缺失，改用默认角色 %3")
                         .arg(slot_)
                         .arg(qtext_of(character_id), qtext_of(builtin))
                         .toStdString());
        used = builtin;
        try {
            library = options_.load_library(builtin);
        } catch (const std::exception& fallback_error) {
            log::warning(QStringLiteral("overlay: 子宠默认角色建库失败：%1")
                             .arg(QString::fromUtf8(fallback_error.what()))
                             .toStdString());
            return false;
        }
    } catch (const std::exception& error) {
        log::warning(QStringLiteral("overlay: 切换角色建库失败 %1：%2")
                         .arg(qtext_of(character_id), QString::fromUtf8(error.what()))
                         .toStdString());
        return false;
    }
    if (!library) {
        return false;
    }
    if (used == character_) {
        // The fallback is what the pet already wears.
        shutdown_pet_library(options_.library_ops, library.get(), QStringLiteral("未应用角色"));
        return true;
    }
    if (persist && (!options_.character_writer || !options_.character_writer(slot_)(used))) {
        log::warning(
            QStringLiteral("overlay: slot-%1 角色未保存，保持原角色").arg(slot_).toStdString());
        shutdown_pet_library(options_.library_ops, library.get(),
                             QStringLiteral("character-save-failed"));
        return false;
    }
    // The new body box may sit elsewhere on its canvas: a spawned pet keeps
    // its body centre, the main pet its place.
    const QPoint centre = sprite_->body_rect().center();
    std::unique_ptr<media::ClipLibrary> old = std::move(library_);
    library_ = std::move(library);
    character_ = library_->character_id();
    fell_back_ = used != character_id;
    sprite_->set_library(library_.get());
    if (ScreenHost* host = topology_.host_of(sprite_.get())) {
        // The next tick binds a clip of the new library.
        host->behavior().forget(*sprite_);
    }
    if (!main) {
        sprite_->set_pos(sprite_->pos() + QPointF(centre - sprite_->body_rect().center()));
    }
    log::info(QStringLiteral("overlay: slot-%1 已切换角色 %2")
                  .arg(slot_)
                  .arg(qtext_of(used))
                  .toStdString());
    shutdown_pet_library(options_.library_ops, old.get(),
                         main ? QStringLiteral("旧素材库") : QStringLiteral("子宠旧角色"));
    return true;
}

}  // namespace pet::overlay
