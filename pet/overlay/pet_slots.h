// The slot side of the overlay shell as plain functions: where a pet stands
// as ratios of its screen and back, where a new pet appears, and the one
// locked read that builds a slot (snapshot, seed, new generation).
#pragma once

#include <QPointF>
#include <QRect>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/overlay/screen_ratio.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::overlay {

inline constexpr int SPAWN_STEP_PX = 24;
// The runtime marker follows a moving pet at most this often.
inline constexpr double MARKER_MIN_INTERVAL_S = 1.0;

// What a pet's geometry record says of where it stands.
struct PetGeometry {
    double rx = 0.0;
    double ry = 0.0;
    double scale = 1.0;
    std::string facing;  // "left", "right" or empty
};

// Ratios of the body centre in `bounds`; nothing for an empty rectangle, so
// no infinite ratio is ever stored.
std::optional<PetGeometry> geometry_in(const QRect& body, double scale, const std::string& facing,
                                       const QRect& bounds);
json::Json geometry_json(const PetGeometry& geometry);

// The sprite position that puts its body 24 px per spawned pet right of the
// main body, tops level; the default corner when that body would leave
// `bounds` or there is no main body. `body_at_origin` is the body's offset
// inside the sprite.
QPointF spawn_pos(const QRect& bounds, const QSize& sprite_size, const QRect& body_at_origin,
                  const std::optional<QRect>& main_body, int nth);

// The slot's data as the build takes it.
struct SlotBuildData {
    json::Json profile = json::Json::object();
    std::optional<std::int64_t> generation;
};

// Under one hold of the directory write lock: the snapshot, a seed from
// slot 0 when the profile is missing, a new generation, the snapshot again.
// Throws std::runtime_error "slot-N: …" on every refusal, the lock's time-out
// included; the lock is held no longer than its own time-out plus the work.
SlotBuildData read_slot_for_build(const std::filesystem::path& dir, int slot,
                                  const SettingReader& main_config);

// The profile's scale by the key's rule: clamped, the default when absent
// or not a number.
double profile_scale(const json::Json& profile);

}  // namespace pet::overlay
