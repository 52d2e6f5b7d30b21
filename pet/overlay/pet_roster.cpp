// The pets of the overlay: mounting a pet from its slot profile, the
// user's spawn and exit, and the active set written back after each.
#include "pet/overlay/pet_roster.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

#include "pet/base/logging.h"
#include "pet/media/catalogue.h"
#include "pet/overlay/pet_slots.h"
#include "pet/overlay/profile_fields.h"
#include "pet/overlay/screen_topology.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/profile_errors.h"
#include "pet/profiles/slot_identity.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

QString slot_list(const std::vector<int>& numbers) {
    QStringList parts;
    for (int slot : numbers) {
        parts << QString::number(slot);
    }
    return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
}

}  // namespace

PetRoster::PetRoster(const OverlayShellOptions& options, ScreenTopology& topology, PetStage& stage,
                     RosterHooks hooks)
    : options_(options), topology_(topology), stage_(stage), hooks_(std::move(hooks)) {}

PetRoster::~PetRoster() {
    // Sprites leave their windows before the windows and hosts go.
    for (const auto& pet : pets_) {
        if (ScreenHost* host = topology_.host_of(&pet->sprite())) {
            host->overlay().remove_sprite(&pet->sprite());
        }
    }
    pets_.clear();
}

void PetRoster::mount_remembered() {
    remembered_active_ = options_.active_slots;
    // Slot 0 first: a spawned pet's default place is beside the main pet.
    if (std::find(remembered_active_.begin(), remembered_active_.end(), 0) !=
        remembered_active_.end()) {
        build_slot(0);
    }
    for (int slot : remembered_active_) {
        if (slot == 0) {
            continue;
        }
        try {
            build_slot(slot);
        } catch (const std::exception& error) {
            // The slot stays active: it is tried again at the next start and
            // written back with the next user action, never dropped for the
            // user.
            log::warning(QStringLiteral("overlay: 恢复失败，保留活跃身份 slot=%1：%2")
                             .arg(slot)
                             .arg(QString::fromUtf8(error.what()))
                             .toStdString());
        }
    }
}

std::vector<sprite::PetSprite*> PetRoster::all_sprites() const {
    std::vector<sprite::PetSprite*> out;
    for (const auto& pet : pets_) {
        out.push_back(&pet->sprite());
    }
    return out;
}

MountedPet* PetRoster::pet_of(const sprite::PetSprite* sprite) const {
    for (const auto& pet : pets_) {
        if (sprite != nullptr && &pet->sprite() == sprite) {
            return pet.get();
        }
    }
    return nullptr;
}

MountedPet* PetRoster::pet_for_slot(int slot) const {
    for (const auto& pet : pets_) {
        if (pet->slot() == slot) {
            return pet.get();
        }
    }
    return nullptr;
}

std::optional<QString> PetRoster::log_no_pets() const {
    if (!pets_.empty()) {
        return std::nullopt;
    }
    const QString reason = no_pets_reason();
    log::warning(QStringLiteral("overlay: 启动后没有任何宠物（活跃集合=%1，配置目录=%2）：%3")
                     .arg(slot_list(options_.active_slots),
                          QString::fromStdString(options_.config_dir.string()), reason)
                     .toStdString());
    return reason;
}

std::string PetRoster::character_of(const sprite::PetSprite* sprite) const {
    const MountedPet* pet = pet_of(sprite);
    return pet ? pet->character() : std::string();
}

std::optional<int> PetRoster::slot_of(const sprite::PetSprite* sprite) const {
    const MountedPet* pet = pet_of(sprite);
    return pet ? std::optional<int>(pet->slot()) : std::nullopt;
}

media::ClipLibrary* PetRoster::library_of(const sprite::PetSprite* sprite) const {
    const MountedPet* pet = pet_of(sprite);
    return pet ? pet->library() : nullptr;
}

bool PetRoster::fell_back(int slot) const {
    const MountedPet* pet = pet_for_slot(slot);
    return pet && pet->fell_back();
}

QString PetRoster::no_pets_reason() const {
    if (!pets_.empty()) {
        return {};
    }
    if (options_.slot0_diagnosis && !options_.slot0_diagnosis->isEmpty()) {
        return *options_.slot0_diagnosis;
    }
    if (options_.active_slots.empty()) {
        return QStringLiteral("活跃宠物清单为空（overlay-active-pets.json 里没有有效身份）");
    }
    return QStringLiteral("活跃清单 %1 里的宠物都没能建起来（原因见日志）")
        .arg(slot_list(options_.active_slots));
}

sprite::PetSprite* PetRoster::main_sprite() const {
    return sprite_for_slot(0);
}

sprite::PetSprite* PetRoster::sprite_for_slot(int slot) const {
    const MountedPet* pet = pet_for_slot(slot);
    return pet ? &pet->sprite() : nullptr;
}

std::vector<int> PetRoster::active_slots() const {
    std::vector<int> out = remembered_active_;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::optional<std::int64_t> PetRoster::generation_token(const sprite::PetSprite* sprite) const {
    const MountedPet* pet = pet_of(sprite);
    return pet ? pet->generation() : std::nullopt;
}

QString PetRoster::awaiting_screen(const sprite::PetSprite* sprite) const {
    const MountedPet* pet = pet_of(sprite);
    return pet ? pet->awaiting_screen() : QString();
}

void PetRoster::stop_awaiting(const sprite::PetSprite* sprite) {
    if (MountedPet* pet = pet_of(sprite)) {
        pet->stop_awaiting();
    }
}

void PetRoster::build_slot(int slot) {
    if (!topology_.main_host()) {
        throw std::runtime_error("没有可用的屏幕");
    }
    const bool with_dir = !options_.config_dir.empty();
    SlotBuildData data;
    if (with_dir) {
        data = read_slot_for_build(options_.config_dir, slot, options_.config);
    }
    const json::Json& profile = data.profile;
    const std::string character =
        options_.character_of ? options_.character_of(slot) : text_of(profile, "character");
    PetLibrary made =
        create_library_for(character, options_.load_library, options_.character_writer(slot));
    std::optional<QString> first_screen;
    try {
        // Where the pet stands: its stored screen when connected (and
        // crossing screens is allowed), else beside the main pet.
        sprite::PetSprite* main = main_sprite();
        const QString stored = qtext(text_of(profile, "screen_name")).trimmed();
        QScreen* screen = nullptr;
        QString awaiting;
        if (topology_.cross_screen_allowed()) {
            screen = topology_.screen_by_name(stored);
            if (!screen && !stored.isEmpty()) {
                awaiting = stored;
            }
        }
        if (!screen) {
            screen =
                (slot == 0 || !main) ? topology_.home_screen() : topology_.screen_of_sprite(main);
        }
        ScreenHost* host = topology_.host_for_screen(screen);
        if (!host) {
            host = topology_.main_host();
        }
        auto sprite =
            options_.sprite_factory(made.library.get(), QPointF(), profile_scale(profile));
        sprite->set_decode_hub(options_.decode_hub);
        sprite->set_home_screen(screen);
        if (!awaiting.isEmpty()) {
            log::info(QStringLiteral("overlay: slot-%1 归属屏 %2 暂不在线，先落 %3，等它上线后落位")
                          .arg(slot)
                          .arg(awaiting, screen ? screen->name() : QString())
                          .toStdString());
        }
        sprite->set_bounds(QRectF(host->bounds()));
        host->apply_activity(*sprite);
        const QRect rect = topology_.screen_rect_in(*host, screen);
        const QRect body = sprite->body_rect().translated(-sprite->pos().toPoint());
        if (has_number(profile, "rx") && has_number(profile, "ry")) {
            sprite->set_pos(overlay::pos_from_ratios(
                *sprite, QPointF(profile["rx"].get<double>(), profile["ry"].get<double>()), rect));
        } else {
            std::optional<QRect> main_body;
            if (main && slot != 0 && topology_.screen_of_sprite(main) == screen) {
                main_body = main->body_rect();
            }
            const int spawned = static_cast<int>(std::count_if(
                pets_.begin(), pets_.end(), [](const auto& pet) { return pet->slot() != 0; }));
            sprite->set_pos(spawn_pos(rect, sprite->rect().size(), body, main_body, spawned + 1));
        }
        const std::string facing = text_of(profile, "facing");
        if (facing == "left" || facing == "right") {
            sprite->set_facing(facing == "left" ? motion::Facing::Left : motion::Facing::Right);
        }
        host->overlay().add_sprite(sprite.get());
        host->apply_activity(*sprite);
        if (hooks_.clips_paused && hooks_.clips_paused()) {
            sprite->pause_clip();
        }
        MountedPet::Parts parts;
        parts.slot = slot;
        parts.library = std::move(made.library);
        parts.sprite = std::move(sprite);
        parts.fell_back = made.fell_back;
        parts.generation = data.generation;
        parts.awaiting_screen = awaiting;
        if (topology_.cross_screen_allowed() && stored.isEmpty() && screen) {
            first_screen = screen->name();
        }
        pets_.push_back(
            std::make_unique<MountedPet>(std::move(parts), options_, topology_, stage_));
    } catch (...) {
        shutdown_pet_library(options_.library_ops, made.library.get(),
                             QStringLiteral("failed-spawn-before-registration"));
        throw;
    }
    if (hooks_.mounted) {
        hooks_.mounted(*pets_.back(), first_screen,
                       !with_dir || (has_number(profile, "rx") && has_number(profile, "ry")));
    }
}

std::optional<int> PetRoster::spawn_pet() {
    int slot = 0;
    try {
        slot = allocate_slot(active_slots());
    } catch (const CapacityFullError& error) {
        log::warning(std::string("overlay: 生小zu失败（无可用 slot 身份）") + error.what());
        show_notice(QStringLiteral("生小zu失败：位置身份已耗尽（1-%1 全部占用）").arg(SLOT_MAX),
                    6000);
        return std::nullopt;
    }
    try {
        build_slot(slot);
    } catch (const std::exception& error) {
        log::warning(QStringLiteral("overlay: 生小zu失败 (slot=%1)：%2")
                         .arg(slot)
                         .arg(QString::fromUtf8(error.what()))
                         .toStdString());
        notify_spawn_failed(slot, QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    remembered_active_.push_back(slot);
    if (hooks_.spawned) {
        hooks_.spawned(slot);
    }
    persist_active_slots();
    log::info(QStringLiteral("overlay: 已生成子zu (slot=%1)").arg(slot).toStdString());
    return slot;
}

void PetRoster::notify_spawn_failed(int slot, const QString& error) {
    QString text;
    if (slot == 0 && options_.slot0_diagnosis && !options_.slot0_diagnosis->isEmpty()) {
        text = QStringLiteral("生成桌宠失败：") + *options_.slot0_diagnosis;
    } else {
        text = QStringLiteral("生成桌宠失败（slot-%1）：%2").arg(slot).arg(error);
        if (!options_.config_dir.empty()) {
            text += QStringLiteral("\n档案：") +
                    QString::fromStdString(slot_profile_path(options_.config_dir, slot).string());
        }
    }
    if (!show_notice(text, 12000)) {
        log::warning(QStringLiteral("overlay: 生成失败提示未能上屏（无可见气泡面）：%1")
                         .arg(QString(text).replace('\n', QStringLiteral(" | ")))
                         .toStdString());
    }
}

bool PetRoster::show_notice(const QString& text, int duration_ms) {
    return options_.show_bubble && options_.show_bubble(text, duration_ms);
}

bool PetRoster::persist_active_slots() {
    if (options_.config_dir.empty()) {
        return false;
    }
    json::Json entries = json::Json::array();
    for (int slot : active_slots()) {
        entries.push_back(slot);
    }
    const ProfileResult result =
        save_active_set(options_.config_dir, entries, OnBroken::BackupOverwrite);
    const QString path = QString::fromStdString(active_set_path(options_.config_dir).string());
    if (!result.ok()) {
        log::error(
            QStringLiteral("overlay: 活跃宠清单落盘失败（%1）：%2 → %3")
                .arg(qtext(std::string(status_text(result.status))), qtext(result.reason), path)
                .toStdString());
        show_notice(QStringLiteral("桌宠状态没能记住：活跃状态文件写入失败，重启后这次改动会丢失。"
                                   "\n文件：") +
                        path,
                    9000);
        return false;
    }
    if (result.backup_path) {
        log::info(QStringLiteral("overlay: 原活跃宠清单不可信，已备份到 %1 后重建")
                      .arg(QString::fromStdString(result.backup_path->string()))
                      .toStdString());
    }
    return true;
}

void PetRoster::remove_pet(std::size_t index) {
    MountedPet& pet = *pets_[index];
    const int slot = pet.slot();
    std::erase(remembered_active_, slot);
    if (hooks_.leaving) {
        hooks_.leaving(pet);
    }
    if (ScreenHost* host = topology_.host_of(&pet.sprite())) {
        host->overlay().remove_sprite(&pet.sprite());
    }
    std::unique_ptr<media::ClipLibrary> library = pet.take_library();
    pets_.erase(pets_.begin() + static_cast<std::ptrdiff_t>(index));
    if (hooks_.left) {
        hooks_.left(slot);
    }
    shutdown_pet_library(options_.library_ops, library.get(),
                         slot == 0 ? QStringLiteral("slot0") : QStringLiteral("slot-%1").arg(slot));
}

bool PetRoster::exit_pet(sprite::PetSprite* sprite) {
    sprite::PetSprite* target = sprite ? sprite : main_sprite();
    for (std::size_t i = 0; i < pets_.size(); ++i) {
        if (target && &pets_[i]->sprite() == target) {
            remove_pet(i);
            persist_active_slots();
            return true;
        }
    }
    return false;
}

void PetRoster::clear_spawned_pets() {
    for (std::size_t i = pets_.size(); i-- > 0;) {
        if (pets_[i]->slot() != 0) {
            remove_pet(i);
        }
    }
    persist_active_slots();
}

}  // namespace pet::overlay
