// The slot side of the overlay shell: building a pet from its slot profile,
// spawning and closing pets, the geometry and per-pet writes back into the
// profile, and the main pet's runtime marker.
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "pet/base/logging.h"
#include "pet/media/catalogue.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_slots.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/profile_errors.h"
#include "pet/profiles/runtime_markers.h"
#include "pet/profiles/slot_identity.h"
#include "pet/profiles/slot_key_sets.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string text_of(const json::Json& profile, const char* key) {
    const auto it = profile.find(key);
    return it != profile.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool has_number(const json::Json& profile, const char* key) {
    const auto it = profile.find(key);
    return it != profile.end() && it->is_number();
}

double monotonic_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

OverlayShell::Pet* OverlayShell::pet_of(const motion::PetSprite* sprite) {
    for (Pet& pet : pets_) {
        if (pet.sprite.get() == sprite) {
            return &pet;
        }
    }
    return nullptr;
}

const OverlayShell::Pet* OverlayShell::pet_of(const motion::PetSprite* sprite) const {
    return const_cast<OverlayShell*>(this)->pet_of(sprite);
}

QString OverlayShell::stored_screen_name(int slot) const {
    if (options_.config_dir.empty()) {
        return {};
    }
    const SlotProfile stored = read_slot_profile(options_.config_dir, slot);
    return stored.status == JsonReadStatus::Ok ? q(text_of(stored.data, "screen_name")).trimmed()
                                               : QString();
}

motion::PetSprite* OverlayShell::main_sprite() const {
    return sprite_for_slot(0);
}

motion::PetSprite* OverlayShell::sprite_for_slot(int slot) const {
    for (const Pet& pet : pets_) {
        if (pet.slot == slot) {
            return pet.sprite.get();
        }
    }
    return nullptr;
}

std::vector<int> OverlayShell::active_slots() const {
    std::vector<int> out = remembered_active_;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::optional<std::int64_t> OverlayShell::generation_token(const motion::PetSprite* sprite) const {
    for (const Pet& pet : pets_) {
        if (pet.sprite.get() == sprite) {
            return pet.generation;
        }
    }
    return std::nullopt;
}

QString OverlayShell::awaiting_screen(const motion::PetSprite* sprite) const {
    for (const Pet& pet : pets_) {
        if (pet.sprite.get() == sprite) {
            return pet.awaiting_screen;
        }
    }
    return {};
}

void OverlayShell::settle_awaiting_screens() {
    for (Pet& pet : pets_) {
        motion::PetSprite* sprite = pet.sprite.get();
        if (pet.awaiting_screen.isEmpty() || !host_of(sprite)) {
            continue;
        }
        QScreen* target = screen_by_name(pet.awaiting_screen, screen_of_sprite(sprite));
        if (!target) {
            continue;
        }
        move_sprite_to_screen(sprite, target);
        if (screen_of_sprite(sprite) != target) {
            log::info(QStringLiteral("overlay: slot-%1 归属屏 %2 已上线但还搬不过去，继续等")
                          .arg(pet.slot)
                          .arg(pet.awaiting_screen)
                          .toStdString());
            continue;
        }
        if (pet.slot == 0 && !multi_mode_) {
            migrate_to_screen(target);
        }
        const json::Json stored = options_.config_dir.empty()
                                      ? json::Json::object()
                                      : read_slot_geometry(options_.config_dir, pet.slot);
        if (has_number(stored, "rx") && has_number(stored, "ry")) {
            sprite->set_pos(overlay::pos_from_ratios(
                *sprite, QPointF(stored["rx"].get<double>(), stored["ry"].get<double>()),
                screen_rect_of(sprite)));
        }
        log::info(QStringLiteral("overlay: slot-%1 归属屏 %2 已上线，按档案比例落位")
                      .arg(pet.slot)
                      .arg(pet.awaiting_screen)
                      .toStdString());
        pet.awaiting_screen.clear();
        save_child_geometry(sprite);
    }
}

QScreen* OverlayShell::screen_by_name(const QString& name, QScreen* prefer) const {
    if (name.isEmpty()) {
        return nullptr;
    }
    if (prefer && prefer->name() == name) {
        return prefer;
    }
    for (QScreen* screen : screens()) {
        if (screen->name() == name) {
            return screen;
        }
    }
    return nullptr;
}

QRect OverlayShell::screen_rect_in(const ScreenHost& host, const QScreen* screen) const {
    if (!screen) {
        return host.bounds();
    }
    return screen->availableGeometry().translated(-host.overlay().geometry().topLeft());
}

void OverlayShell::build_slot(int slot) {
    if (!main_host()) {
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
    try {
        // Where the pet stands: its stored screen when connected (and
        // crossing screens is allowed), else beside the main pet.
        motion::PetSprite* main = main_sprite();
        const QString stored = q(text_of(profile, "screen_name")).trimmed();
        QScreen* screen = nullptr;
        QString awaiting;
        if (cross_screen_allowed_) {
            screen = screen_by_name(stored);
            if (!screen && !stored.isEmpty()) {
                awaiting = stored;
            }
        }
        if (!screen) {
            screen = (slot == 0 || !main) ? initial_screen_.data() : screen_of_sprite(main);
        }
        ScreenHost* host = host_for_screen(screen);
        if (!host) {
            host = main_host();
        }
        auto sprite =
            options_.sprite_factory(made.library.get(), QPointF(), profile_scale(profile));
        sprite->set_home_screen(screen);
        if (!awaiting.isEmpty()) {
            log::info(QStringLiteral("overlay: slot-%1 归属屏 %2 暂不在线，先落 %3，等它上线后落位")
                          .arg(slot)
                          .arg(awaiting, screen ? screen->name() : QString())
                          .toStdString());
        }
        sprite->set_bounds(QRectF(host->bounds()));
        host->apply_activity(*sprite);
        const QRect rect = screen_rect_in(*host, screen);
        const QRect body = sprite->body_rect().translated(-sprite->pos().toPoint());
        if (has_number(profile, "rx") && has_number(profile, "ry")) {
            sprite->set_pos(overlay::pos_from_ratios(
                *sprite, QPointF(profile["rx"].get<double>(), profile["ry"].get<double>()), rect));
        } else {
            std::optional<QRect> main_body;
            if (main && slot != 0 && screen_of_sprite(main) == screen) {
                main_body = main->body_rect();
            }
            const int spawned = static_cast<int>(std::count_if(
                pets_.begin(), pets_.end(), [](const Pet& pet) { return pet.slot != 0; }));
            sprite->set_pos(spawn_pos(rect, sprite->rect().size(), body, main_body, spawned + 1));
        }
        const std::string facing = text_of(profile, "facing");
        if (facing == "left" || facing == "right") {
            sprite->set_facing(facing == "left" ? motion::Facing::Left : motion::Facing::Right);
        }
        host->overlay().add_sprite(sprite.get());
        host->apply_activity(*sprite);
        if (driver_ && driver_->suspended()) {
            sprite->pause_clip();
        }
        Pet pet{};
        pet.slot = slot;
        pet.character = made.library->character_id();
        pet.library = std::move(made.library);
        pet.sprite = std::move(sprite);
        pet.fell_back = made.fell_back;
        pet.generation = data.generation;
        pet.awaiting_screen = awaiting;
        if (cross_screen_allowed_ && stored.isEmpty() && screen) {
            pet.pending_screen = screen->name();
        }
        pets_.push_back(std::move(pet));
    } catch (...) {
        shutdown_library(made.library.get(), QStringLiteral("failed-spawn-before-registration"));
        throw;
    }
    motion::PetSprite* built = pets_.back().sprite.get();
    bind_position_listener(*built);
    if (with_dir && !(has_number(profile, "rx") && has_number(profile, "ry"))) {
        save_child_geometry(built);
    }
}

std::optional<int> OverlayShell::spawn_pet() {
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
    if (slot == 0) {
        sync_runtime_marker();
    }
    persist_active_slots();
    log::info(QStringLiteral("overlay: 已生成子zu (slot=%1)").arg(slot).toStdString());
    return slot;
}

void OverlayShell::notify_spawn_failed(int slot, const QString& error) {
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

bool OverlayShell::show_notice(const QString& text, int duration_ms) {
    return options_.show_bubble && options_.show_bubble(text, duration_ms);
}

bool OverlayShell::persist_active_slots() {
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
        log::error(QStringLiteral("overlay: 活跃宠清单落盘失败（%1）：%2 → %3")
                       .arg(q(std::string(status_text(result.status))), q(result.reason), path)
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

GeometrySave OverlayShell::save_child_geometry(motion::PetSprite* sprite) {
    Pet* pet = pet_of(sprite);
    if (!pet || options_.config_dir.empty()) {
        return GeometrySave::NoSlot;
    }
    const int slot = pet->slot;
    if (!pet->generation) {
        log::warning(QStringLiteral("overlay: slot-%1 没有已应用快照的 token，拒绝几何自存")
                         .arg(slot)
                         .toStdString());
        return GeometrySave::NoToken;
    }
    ScreenHost* host = host_of(sprite);
    QScreen* screen = screen_of_sprite(sprite);
    const QString name = screen ? screen_name(screen) : QString();
    // Ratios taken while the screen topology is being reconciled would be
    // measured against rectangles about to change.
    if (geometry_save_refused()) {
        log::info(
            QStringLiteral("overlay: slot-%1 几何自存跳过：屏拓扑尚未对齐（承载 %2，事务中=%3）")
                .arg(slot)
                .arg(name, topology_txn_ ? QStringLiteral("True") : QStringLiteral("False"))
                .toStdString());
        return GeometrySave::Refused;
    }
    const QString assignment =
        pet->pending_screen ? *pet->pending_screen : stored_screen_name(slot);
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
                           screen_rect_in(*host, screen))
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
    if (pet->pending_screen) {
        record["screen_name"] = pet->pending_screen->toStdString();
    }
    const ProfileResult result =
        write_profile_geometry(options_.config_dir, slot, record, pet->generation);
    if (!result.ok()) {
        log::warning(QStringLiteral("overlay: slot-%1 几何未保存：%2 (%3)")
                         .arg(slot)
                         .arg(q(std::string(status_text(result.status))), q(result.reason))
                         .toStdString());
        return GeometrySave::Refused;
    }
    pet->pending_screen.reset();
    return GeometrySave::Saved;
}

void OverlayShell::save_position() {
    motion::PetSprite* main = main_sprite();
    if (main && !save_sprite_geometry(*main)) {
        log::warning("overlay: slot-0 主宠几何未落盘，重启后位置可能回退到上次保存");
    }
}

void OverlayShell::save_spawned_positions() {
    if (options_.config_dir.empty()) {
        return;
    }
    for (Pet& pet : pets_) {
        if (pet.slot == 0 || !host_of(pet.sprite.get())) {
            continue;
        }
        if (!save_sprite_geometry(*pet.sprite)) {
            log::warning(QStringLiteral("overlay: slot-%1 子宠几何未落盘，重启后位置可能回退")
                             .arg(pet.slot)
                             .toStdString());
        }
    }
}

bool OverlayShell::persist_sprite_setting(motion::PetSprite* sprite, std::string_view key,
                                          const json::Json& value) {
    const Pet* pet = pet_of(sprite ? sprite : main_sprite());
    if (key.empty() || !pet || !contains_key(per_pet_keys(), key) || options_.config_dir.empty()) {
        return false;
    }
    json::Json values = json::Json::object();
    values[std::string(key)] = value;
    SettingsWriteOptions customized;
    customized.user_customized = true;
    const ProfileResult result =
        write_profile_settings(options_.config_dir, pet->slot, values, customized);
    if (!result.ok()) {
        log::warning(QStringLiteral("overlay: slot-%1 设置未保存：%2 (%3)")
                         .arg(pet->slot)
                         .arg(q(std::string(status_text(result.status))), q(result.reason))
                         .toStdString());
    }
    return result.ok();
}

void OverlayShell::remove_pet(std::size_t index) {
    Pet& pet = pets_[index];
    const int slot = pet.slot;
    std::erase(remembered_active_, slot);
    if (slot == 0) {
        save_position();
    } else if (host_of(pet.sprite.get())) {
        save_child_geometry(pet.sprite.get());
    }
    if (ScreenHost* host = host_of(pet.sprite.get())) {
        if (slot == 0 && marker_listener_) {
            host->overlay().remove_position_listener(pet.sprite.get(), marker_listener_.get());
        }
        host->overlay().remove_sprite(pet.sprite.get());
    }
    std::unique_ptr<media::ClipLibrary> library = std::move(pet.library);
    pets_.erase(pets_.begin() + static_cast<std::ptrdiff_t>(index));
    if (slot == 0) {
        delete_runtime_marker();
    }
    shutdown_library(library.get(),
                     slot == 0 ? QStringLiteral("slot0") : QStringLiteral("slot-%1").arg(slot));
}

bool OverlayShell::exit_pet(motion::PetSprite* sprite) {
    motion::PetSprite* target = sprite ? sprite : main_sprite();
    for (std::size_t i = 0; i < pets_.size(); ++i) {
        if (target && pets_[i].sprite.get() == target) {
            remove_pet(i);
            persist_active_slots();
            return true;
        }
    }
    return false;
}

void OverlayShell::clear_spawned_pets() {
    for (std::size_t i = pets_.size(); i-- > 0;) {
        if (pets_[i].slot != 0) {
            remove_pet(i);
        }
    }
    persist_active_slots();
}

void OverlayShell::sync_runtime_marker() {
    motion::PetSprite* main = main_sprite();
    ScreenHost* host = host_of(main);
    if (!main || !host || options_.config_dir.empty()) {
        log::debug("overlay: 运行标记未写（无主宠或无数据目录）");
        return;
    }
    const QRect body = main->body_rect().translated(host->overlay().geometry().topLeft());
    write_runtime_marker(options_.config_dir, options_.instance_id, body.x(), body.y(),
                         body.width(), body.height());
    last_marker_write_ = options_.monotonic ? options_.monotonic() : monotonic_now();
}

void OverlayShell::on_main_sprite_moved() {
    const double now = options_.monotonic ? options_.monotonic() : monotonic_now();
    // No trailing write: the next move, the quit or the exit catches up.
    if (last_marker_write_ && now - *last_marker_write_ < MARKER_MIN_INTERVAL_S) {
        return;
    }
    sync_runtime_marker();
}

void OverlayShell::delete_runtime_marker() {
    if (!options_.config_dir.empty()) {
        pet::delete_runtime_marker(options_.config_dir, options_.instance_id);
    }
}

}  // namespace pet::overlay
