#include "pet/overlay/pet_slots.h"

#include <cmath>
#include <stdexcept>

#include "pet/base/config_write_lock.h"
#include "pet/config_schema/config_cleaning.h"
#include "pet/config_schema/typed_read.h"
#include "pet/overlay/screen_layout.h"
#include "pet/profiles/slot_key_sets.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet::overlay {

std::optional<PetGeometry> geometry_in(const QRect& body, double scale, const std::string& facing,
                                       const QRect& bounds) {
    if (bounds.width() <= 0 || bounds.height() <= 0) {
        return std::nullopt;
    }
    const QPointF centre = QRectF(body).center();
    PetGeometry out;
    out.rx = (centre.x() - bounds.left()) / bounds.width();
    out.ry = (centre.y() - bounds.top()) / bounds.height();
    out.scale = (std::isfinite(scale) && scale != 0.0) ? scale : 1.0;
    if (facing == "left" || facing == "right") {
        out.facing = facing;
    }
    return out;
}

json::Json geometry_json(const PetGeometry& geometry) {
    json::Json out = json::Json::object();
    out["rx"] = geometry.rx;
    out["ry"] = geometry.ry;
    out["scale"] = geometry.scale;
    if (!geometry.facing.empty()) {
        out["facing"] = geometry.facing;
    }
    return out;
}

QPointF spawn_pos(const QRect& bounds, const QSize& sprite_size, const QRect& body_at_origin,
                  const std::optional<QRect>& main_body, int nth) {
    const QPointF corner(default_corner_pos(bounds, sprite_size));
    if (!main_body) {
        return corner;
    }
    // The body, not the canvas, goes beside the main body: the canvas has a
    // wide transparent margin, and placed by its corner the new body would
    // start that margin further right, off the screen for a main pet that
    // stands in the default corner.
    const QPoint body_at(main_body->x() + main_body->width() + SPAWN_STEP_PX * nth,
                         main_body->top());
    const QPoint pos = body_at - body_at_origin.topLeft();
    return bounds.contains(body_at_origin.translated(pos)) ? QPointF(pos) : corner;
}

double profile_scale(const json::Json& profile) {
    return config::read_setting(profile, config::keys::SCALE);
}

namespace {

[[noreturn]] void refuse(int slot, const std::string& what) {
    throw std::runtime_error("slot-" + std::to_string(slot) + ": " + what);
}

SlotSnapshot ok_snapshot(const std::filesystem::path& dir, int slot) {
    SlotSnapshot snapshot = read_slot_snapshot(dir, slot);
    if (!snapshot.ok()) {
        refuse(slot, snapshot.to_text());
    }
    return snapshot;
}

// Slot 0 is the source of every seed: a missing slot-0 profile is the
// migration's to create, never seeded from itself.
void seed_from_slot0(const std::filesystem::path& dir, int slot, const SettingReader& main_config) {
    const SlotProfile main = read_slot_profile(dir, 0);
    const json::Json cleaned = config::normalize_pet_profile_snapshot(
        main.status == JsonReadStatus::Ok ? main.data : json::Json::object());
    json::Json seed = json::Json::object();
    for (std::string_view key : per_pet_setting_keys()) {
        const auto it = cleaned.find(std::string(key));
        if (it != cleaned.end()) {
            seed[std::string(key)] = *it;
        }
    }
    if (!config::read_setting(main_config, config::keys::SPAWN_INHERIT_SIZE)) {
        seed["scale"] = config::read_setting(main_config, config::keys::SPAWN_SCALE);
    }
    const ProfileResult written = write_profile_settings(dir, slot, seed);
    if (!written.ok()) {
        refuse(slot, written.to_text());
    }
}

}  // namespace

SlotBuildData read_slot_for_build(const std::filesystem::path& dir, int slot,
                                  const SettingReader& main_config) {
    // One hold across the four steps, so the settings process cannot write
    // between them; the nested calls re-enter it without waiting. The wait
    // for it is bounded by its own time-out, and a time-out is a refusal
    // the caller shows, never a GUI thread stuck on the lock.
    std::optional<config_write_lock> hold;
    try {
        hold.emplace(dir);
    } catch (const ConfigWriteError& error) {
        refuse(slot, result_of_write_error(error, write_lock_path(dir)).to_text());
    }
    SlotSnapshot snapshot = ok_snapshot(dir, slot);
    if (slot != 0 && !(snapshot.profile && snapshot.profile->exists)) {
        seed_from_slot0(dir, slot, main_config);
    }
    const ProfileResult generation = begin_slot_generation(dir, slot);
    if (!generation.ok()) {
        refuse(slot, generation.to_text());
    }
    snapshot = ok_snapshot(dir, slot);
    SlotBuildData out;
    if (snapshot.profile && snapshot.profile->status == JsonReadStatus::Ok) {
        out.profile = snapshot.profile->data;
    }
    out.generation = snapshot.generation;
    return out;
}

}  // namespace pet::overlay
