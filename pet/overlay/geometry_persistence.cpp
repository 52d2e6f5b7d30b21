// Geometry persistence of the overlay's pets: the save gate, the screen a
// pet's next save names, pets waiting for their screen and the main pet's
// runtime marker.
#include "pet/overlay/geometry_persistence.h"

#include <chrono>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/pet_roster.h"
#include "pet/overlay/pet_slots.h"
#include "pet/overlay/profile_fields.h"
#include "pet/overlay/screen_ratio.h"
#include "pet/overlay/screen_topology.h"
#include "pet/profiles/profile_errors.h"
#include "pet/profiles/runtime_markers.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

GeometryPersistence::GeometryPersistence(const OverlayShellOptions& options,
                                         ScreenTopology& topology, PetRoster& roster)
    : options_(options), topology_(topology), roster_(roster) {}

GeometryPersistence::~GeometryPersistence() = default;

void GeometryPersistence::save_after_pass(sprite::PetSprite& sprite) {
    if (!geometry_save_after_txn_) {
        geometry_save_after_txn_ = &sprite;
    }
}

bool GeometryPersistence::own_screen_away(const sprite::PetSprite& sprite) const {
    const std::optional<int> slot = roster_.slot_of(&sprite);
    if (!slot) {
        return false;
    }
    const QString stored = stored_screen_name(*slot);
    return !roster_.awaiting_screen(&sprite).isEmpty() ||
           (!pending_screen(&sprite) && !stored.isEmpty() && !topology_.screen_by_name(stored));
}

std::optional<QString> GeometryPersistence::pending_screen(const sprite::PetSprite* sprite) const {
    const MountedPet* pet = roster_.pet_of(sprite);
    return pet ? pet->pending_screen() : std::nullopt;
}

void GeometryPersistence::on_mounted(MountedPet& pet, std::optional<QString> first_screen,
                                     bool placed) {
    if (first_screen) {
        pet.set_pending_screen(*first_screen);
    }
    bind_position_listener(pet.sprite());
    if (!placed) {
        save_child_geometry(&pet.sprite());
    }
}

void GeometryPersistence::on_leaving(MountedPet& pet) {
    sprite::PetSprite& sprite = pet.sprite();
    const int slot = pet.slot();
    if (slot == 0) {
        save_position();
    } else if (topology_.host_of(&sprite)) {
        save_child_geometry(&sprite);
    }
    if (ScreenHost* host = topology_.host_of(&sprite)) {
        if (slot == 0 && marker_listener_) {
            host->overlay().remove_position_listener(&sprite, marker_listener_.get());
        }
    }
    pet.set_pending_screen(std::nullopt);
}

void GeometryPersistence::on_left(int slot) {
    if (slot == 0) {
        delete_runtime_marker();
    }
}

void GeometryPersistence::on_spawned(int slot) {
    if (slot == 0) {
        sync_runtime_marker();
    }
}

GeometrySave GeometryPersistence::save_child_geometry(sprite::PetSprite* sprite) {
    const std::optional<int> known = roster_.slot_of(sprite);
    if (!known || options_.config_dir.empty()) {
        return GeometrySave::NoSlot;
    }
    const int slot = *known;
    const std::optional<std::int64_t> generation = roster_.generation_token(sprite);
    if (!generation) {
        log::warning(QStringLiteral("overlay: slot-%1 没有已应用快照的 token，拒绝几何自存")
                         .arg(slot)
                         .toStdString());
        return GeometrySave::NoToken;
    }
    ScreenHost* host = topology_.host_of(sprite);
    QScreen* screen = topology_.screen_of_sprite(sprite);
    const QString name = screen ? screen_name(screen) : QString();
    // Ratios taken while the screen topology is being reconciled would be
    // measured against rectangles about to change.
    if (topology_.geometry_save_refused()) {
        log::info(
            QStringLiteral("overlay: slot-%1 几何自存跳过：屏拓扑尚未对齐（承载 %2，事务中=%3）")
                .arg(slot)
                .arg(name, topology_.transaction_open() ? QStringLiteral("True")
                                                        : QStringLiteral("False"))
                .toStdString());
        return GeometrySave::Refused;
    }
    MountedPet& pet = *roster_.pet_of(sprite);
    const std::optional<QString> pending = pet.pending_screen();
    const QString assignment = pending ? *pending : stored_screen_name(slot);
    if (!assignment.isEmpty() && assignment != name) {
        // A guest on a foreign screen keeps the ratios of its own screen.
        log::info(QStringLiteral(
                      "overlay: slot-%1 几何自存跳过：临时承载在 %2（归属 %3），只记位置不改归属")
                      .arg(slot)
                      .arg(name, assignment)
                      .toStdString());
        return GeometrySave::TemporaryGuest;
    }
    const std::optional<PetGeometry> geometry =
        host ? geometry_in(sprite->body_rect(), sprite->scale(),
                           facing_name(sprite->facing()).toStdString(),
                           topology_.screen_rect_in(*host, screen))
             : std::nullopt;
    if (!geometry) {
        log::warning(
            QStringLiteral("overlay: slot-%1 几何未保存：%2 (%3)")
                .arg(slot)
                .arg(QStringLiteral("no-geometry"), QStringLiteral("屏幕矩形为空或不在窗口上"))
                .toStdString());
        return GeometrySave::NoGeometry;
    }
    json::Json record = geometry_json(*geometry);
    if (pending) {
        record["screen_name"] = pending->toStdString();
    }
    if (session_saved_ && pet.saved_geometry() == record) {
        return GeometrySave::Saved;
    }
    const ProfileResult result =
        write_profile_geometry(options_.config_dir, slot, record, generation);
    if (!result.ok()) {
        log::warning(QStringLiteral("overlay: slot-%1 几何未保存：%2 (%3)")
                         .arg(slot)
                         .arg(qtext(std::string(status_text(result.status))), qtext(result.reason))
                         .toStdString());
        return GeometrySave::Refused;
    }
    pet.set_pending_screen(std::nullopt);
    pet.set_saved_geometry(std::move(record));
    return GeometrySave::Saved;
}

void GeometryPersistence::save_position() {
    sprite::PetSprite* main = roster_.main_sprite();
    if (main && !save_sprite_geometry(*main)) {
        log::warning("overlay: slot-0 主宠几何未落盘，重启后位置可能回退到上次保存");
    }
}

void GeometryPersistence::save_spawned_positions() {
    if (options_.config_dir.empty()) {
        return;
    }
    for (sprite::PetSprite* sprite : roster_.all_sprites()) {
        const int slot = roster_.slot_of(sprite).value_or(0);
        if (slot == 0 || !topology_.host_of(sprite)) {
            continue;
        }
        if (!save_sprite_geometry(*sprite)) {
            log::warning(QStringLiteral("overlay: slot-%1 子宠几何未落盘，重启后位置可能回退")
                             .arg(slot)
                             .toStdString());
        }
    }
}

bool GeometryPersistence::save_sprite_geometry(sprite::PetSprite& sprite) {
    return save_child_geometry(&sprite) == GeometrySave::Saved;
}

void GeometryPersistence::flush_deferred_geometry_save() {
    if (!geometry_save_after_txn_ || topology_.transaction_open()) {
        return;
    }
    sprite::PetSprite* sprite = geometry_save_after_txn_.data();
    if (!roster_.slot_of(sprite)) {
        geometry_save_after_txn_.clear();
        return;
    }
    if (topology_.topology_needs_reconcile()) {
        return;
    }
    // Consumed only by a save that really happened.
    try {
        if (save_sprite_geometry(*sprite)) {
            geometry_save_after_txn_.clear();
        } else {
            log::debug("overlay: 拖拽位置补存未落盘（会被下次事务或关闭时再试）");
        }
    } catch (const std::exception& error) {
        log::debug(QStringLiteral("overlay: 拓扑事务后补存拖拽位置失败：%1")
                       .arg(QString::fromUtf8(error.what()))
                       .toStdString());
    }
}

void GeometryPersistence::remember_sprite_screen(sprite::PetSprite& sprite, const QScreen* screen) {
    if (MountedPet* pet = roster_.pet_of(&sprite)) {
        pet->set_pending_screen(screen_name(screen));
    }
}

QString GeometryPersistence::pending_screen_assignment(const sprite::PetSprite* sprite) const {
    return pending_screen(sprite).value_or(QString());
}

QScreen* GeometryPersistence::assigned_screen(const sprite::PetSprite& sprite) const {
    const std::optional<int> slot = roster_.slot_of(&sprite);
    if (!slot) {
        return nullptr;
    }
    // A pending assignment wins even while its screen is away: the stored
    // name it replaces no longer counts.
    const std::optional<QString> pending = pending_screen(&sprite);
    const QString name = pending ? *pending : stored_screen_name(*slot);
    const ScreenHost* host = topology_.host_of(&sprite);
    return topology_.screen_by_name(name, host ? topology_.screen_of_sprite(&sprite) : nullptr);
}

QString GeometryPersistence::stored_screen_name(int slot) const {
    if (options_.config_dir.empty()) {
        return {};
    }
    const SlotProfile stored = read_slot_profile(options_.config_dir, slot);
    return stored.status == JsonReadStatus::Ok
               ? qtext(text_of(stored.data, "screen_name")).trimmed()
               : QString();
}

void GeometryPersistence::settle_awaiting_screens() {
    for (sprite::PetSprite* sprite : roster_.all_sprites()) {
        const int slot = roster_.slot_of(sprite).value_or(0);
        const QString awaiting = roster_.awaiting_screen(sprite);
        if (awaiting.isEmpty() || !topology_.host_of(sprite)) {
            continue;
        }
        QScreen* target = topology_.screen_by_name(awaiting, topology_.screen_of_sprite(sprite));
        if (!target) {
            continue;
        }
        topology_.move_sprite_to_screen(sprite, target);
        if (topology_.screen_of_sprite(sprite) != target) {
            log::info(QStringLiteral("overlay: slot-%1 归属屏 %2 已上线但还搬不过去，继续等")
                          .arg(slot)
                          .arg(awaiting)
                          .toStdString());
            continue;
        }
        if (slot == 0 && !topology_.multi_mode()) {
            topology_.migrate_to_screen(target);
        }
        const json::Json stored = options_.config_dir.empty()
                                      ? json::Json::object()
                                      : read_slot_geometry(options_.config_dir, slot);
        if (has_number(stored, "rx") && has_number(stored, "ry")) {
            sprite->set_pos(overlay::pos_from_ratios(
                *sprite, QPointF(stored["rx"].get<double>(), stored["ry"].get<double>()),
                topology_.screen_rect_of(sprite)));
        }
        log::info(QStringLiteral("overlay: slot-%1 归属屏 %2 已上线，按档案比例落位")
                      .arg(slot)
                      .arg(awaiting)
                      .toStdString());
        roster_.stop_awaiting(sprite);
        save_child_geometry(sprite);
    }
}

void GeometryPersistence::sync_runtime_marker() {
    sprite::PetSprite* main = roster_.main_sprite();
    ScreenHost* host = topology_.host_of(main);
    if (!main || !host || options_.config_dir.empty()) {
        log::debug("overlay: 运行标记未写（无主宠或无数据目录）");
        return;
    }
    const QRect body = main->body_rect().translated(host->overlay().geometry().topLeft());
    write_runtime_marker(options_.config_dir, options_.instance_id, body.x(), body.y(),
                         body.width(), body.height());
    last_marker_write_ = options_.monotonic ? options_.monotonic() : pet::monotonic_seconds();
}

void GeometryPersistence::on_main_sprite_moved() {
    const double now = options_.monotonic ? options_.monotonic() : pet::monotonic_seconds();
    // No trailing write: the next move, the quit or the exit catches up.
    if (last_marker_write_ && now - *last_marker_write_ < MARKER_MIN_INTERVAL_S) {
        return;
    }
    sync_runtime_marker();
}

void GeometryPersistence::delete_runtime_marker() {
    if (!options_.config_dir.empty()) {
        pet::delete_runtime_marker(options_.config_dir, options_.instance_id);
    }
}

void GeometryPersistence::bind_position_listener(sprite::PetSprite& sprite) {
    const std::optional<int> slot = roster_.slot_of(&sprite);
    ScreenHost* host = topology_.host_for_sprite(&sprite);
    if (!slot || *slot != 0 || !host) {
        return;
    }
    if (!marker_listener_) {
        marker_listener_ = std::make_unique<MarkerListener>(*this);
    }
    host->overlay().add_position_listener(&sprite, marker_listener_.get());
}

}  // namespace pet::overlay
