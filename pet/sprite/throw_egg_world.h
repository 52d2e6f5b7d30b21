// The throw egg of the overlay topology: a pet knocked out of its edge peek
// by a real collision flies head first, its whole frame turned along the
// velocity, until it slows down against an edge or the floor, bumps slowly
// into another pet, lands or is grabbed. An ordinary throw, or a collision
// on a pet that was not peeking, never starts it. One world per screen host,
// ticked right after the edge-peek world so it reads post-physics
// velocities. Always on; no time limit. GUI thread only.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "pet/motion/throw_egg_rules.h"

namespace pet::sprite {

class PetSprite;
class SpriteEdgeProbeWorld;

enum class EggEndReason {
    Unspecified,
    Settled,
    TouchingBoundary,
    PetContact,
    Removed,
    CharacterSwitch,
    CancelAll
};
// The word in the log ("" for Unspecified).
QString egg_end_reason_name(EggEndReason reason);

class SpriteThrowEggWorld {
  public:
    // `probe`: the host's edge-peek world, which must outlive this one; may
    // be null.
    explicit SpriteThrowEggWorld(const QRectF& bounds, const SpriteEdgeProbeWorld* probe = nullptr);

    // Angles already written are not recomputed.
    void set_bounds(const QRectF& bounds) { bounds_ = bounds; }
    const QRectF& bounds() const { return bounds_; }

    // Any egg running: the shell refuses a golden spin on the host meanwhile.
    bool active() const { return !eggs_.empty(); }
    bool has_egg(const PetSprite& sprite) const { return eggs_.count(&sprite) != 0; }
    std::optional<double> angle_of(const PetSprite& sprite) const;

    // Advances every listed sprite that has an egg; dt is not used.
    void tick(const std::vector<PetSprite*>& sprites, double dt = 0.0);

    // The collision listener's entry, after the edge-peek world answered
    // whether this collision ended a peek (nothing: ask the pose).
    void on_probe_collision_throw(PetSprite& sprite, std::optional<bool> probe_cancelled);
    // Ends a running egg when the speed (default: the sprite's own) is below
    // the recover speed.
    void on_pet_contact(PetSprite& sprite, std::optional<double> speed = std::nullopt);

    void arm(PetSprite& sprite);
    void end(PetSprite& sprite, EggEndReason reason = EggEndReason::Unspecified);
    // Without a reason, CancelAll.
    void cancel_all(EggEndReason reason = EggEndReason::Unspecified);
    void forget(PetSprite& sprite) { end(sprite, EggEndReason::Removed); }

  private:
    struct Egg {
        QPointer<PetSprite> sprite;  // a sprite deleted unannounced is skipped
        double angle = 0.0;
    };

    bool shows_peek(const PetSprite& sprite) const;
    void step(PetSprite& sprite, Egg& egg);

    QRectF bounds_;
    const SpriteEdgeProbeWorld* probe_;
    std::map<const PetSprite*, Egg> eggs_;
};

}  // namespace pet::sprite
