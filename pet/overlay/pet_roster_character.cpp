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
#include "pet/overlay/pet_roster.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/screen_topology.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

QString qtext_of(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

std::string PetRoster::character_of(const motion::PetSprite* sprite) const {
    const MountedPet* pet = pet_of(sprite);
    return pet ? pet->character() : std::string();
}

bool PetRoster::switch_character(motion::PetSprite* sprite, const std::string& character_id,
                                 bool persist) {
    motion::PetSprite* target = sprite ? sprite : main_sprite();
    if (!target) {
        // Nothing to rebuild: the next build of slot 0 reads the profile.
        return !character_id.empty() && options_.character_writer &&
               options_.character_writer(0)(character_id);
    }
    MountedPet* pet = pet_of(target);
    if (!pet || character_id.empty()) {
        return false;
    }
    if (character_id == pet->character_) {
        return true;
    }
    const bool main = pet->slot_ == 0;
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
                         .arg(pet->slot_)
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
    if (used == pet->character_) {
        // The fallback is what the pet already wears.
        shutdown_library(library.get(), QStringLiteral("未应用角色"));
        return true;
    }
    if (persist && (!options_.character_writer || !options_.character_writer(pet->slot_)(used))) {
        log::warning(QStringLiteral("overlay: slot-%1 角色未保存，保持原角色")
                         .arg(pet->slot_)
                         .toStdString());
        shutdown_library(library.get(), QStringLiteral("character-save-failed"));
        return false;
    }
    // The new body box may sit elsewhere on its canvas: a spawned pet keeps
    // its body centre, the main pet its place.
    const QPoint centre = target->body_rect().center();
    std::unique_ptr<media::ClipLibrary> old = std::move(pet->library_);
    pet->library_ = std::move(library);
    pet->character_ = pet->library_->character_id();
    pet->fell_back_ = used != character_id;
    target->set_library(pet->library_.get());
    if (ScreenHost* host = topology_.host_of(target)) {
        // The next tick binds a clip of the new library.
        host->behavior().forget(*target);
    }
    if (!main) {
        target->set_pos(target->pos() + QPointF(centre - target->body_rect().center()));
    }
    log::info(QStringLiteral("overlay: slot-%1 已切换角色 %2")
                  .arg(pet->slot_)
                  .arg(qtext_of(used))
                  .toStdString());
    shutdown_library(old.get(), main ? QStringLiteral("旧素材库") : QStringLiteral("子宠旧角色"));
    return true;
}

}  // namespace pet::overlay
