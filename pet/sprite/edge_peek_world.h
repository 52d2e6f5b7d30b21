// The edge peek of the overlay topology: a pet that comes to rest against
// the left or right edge of its host's area tilts 45° toward the inside and
// slides partly off the screen; a click straightens it for a while, and a
// drag, a throw, a real collision or switching the feature off ends the peek.
// One world per screen host, ticked after the behaviour, collision and
// throw physics steps and before the throw egg. A plain object: its area
// comes from the caller and all timing from the injected clock, never from
// the tick's dt. GUI thread only.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "pet/motion/edge_peek_pose.h"
#include "pet/motion/motion_timing.h"

namespace pet::sprite {

class PetSprite;

enum class ProbeMode { Off, Entering, Peeking, Straightening, Straightened, Returning };

// Why a peek ended; a throw and a collision arm the re-entry countdown.
enum class ProbeCancelReason {
    Unspecified,
    DragAway,
    Throw,
    CollisionThrow,
    FeatureOff,
    Removed,
    ReturnCorner
};
// The word in the log ("" for Unspecified).
QString probe_cancel_reason_name(ProbeCancelReason reason);

// Reads "edge_probe_enabled" from the shell's configuration view. Empty
// counts as off, and so does a read that throws.
using ProbeEnabledReader = std::function<bool()>;

class SpriteEdgeProbeWorld {
  public:
    SpriteEdgeProbeWorld(ProbeEnabledReader enabled, const QRect& bounds,
                         motion::MotionClock clock = {});

    // Poses already applied are not recomputed.
    void set_bounds(const QRect& bounds) { bounds_ = bounds; }
    const QRect& bounds() const { return bounds_; }

    // Any sprite peeking: the shell keeps golden spins away meanwhile.
    bool active() const;
    bool is_probing(const PetSprite& sprite) const;
    // Nothing for a sprite without an entry.
    std::optional<ProbeMode> mode_of(const PetSprite& sprite) const;

    // `sprites` in z-order; entries of sprites not listed are left alone.
    void tick(const std::vector<PetSprite*>& sprites, double dt = 0.0);

    // Events; each does nothing (false) while paused or switched off.
    void on_sprite_drag_started(PetSprite& sprite);
    void on_sprite_drag_released(PetSprite& sprite);
    // True when the click belongs to the peek: the caller does nothing else
    // with it.
    bool on_sprite_clicked(PetSprite& sprite);
    // True exactly when this call ended a peek (the throw egg arms on it).
    bool on_sprite_collision_hit(PetSprite& sprite);

    void cancel(PetSprite& sprite, ProbeCancelReason reason = ProbeCancelReason::Unspecified);
    // Ends every peek and drops every entry, re-entry countdowns included.
    void cancel_all(ProbeCancelReason reason = ProbeCancelReason::Unspecified);
    // The sprite left the window.
    void forget(PetSprite& sprite);

    // The pet was hidden / shown: hidden time counts toward nothing.
    void pause();
    void resume();
    bool paused() const { return paused_; }

  private:
    struct Entry {
        QPointer<PetSprite> sprite;  // a sprite deleted unannounced is skipped
        ProbeMode mode = ProbeMode::Off;
        std::optional<motion::EdgeSide> side;
        motion::PeekPose pose;
        motion::PeekTween tween;
        double last_tick_time = 0.0;
        double idle_remaining = 0.0;
        double rest_seconds = 0.0;
        double reentry_remaining = 0.0;
    };

    bool enabled() const;
    bool accepts_events() const;
    double now() const { return clock_(); }
    Entry fresh_entry(PetSprite& sprite, double now) const;
    Entry* find(const PetSprite& sprite);

    void pre_entry_step(PetSprite& sprite, double now);
    void reentry_step(PetSprite& sprite, Entry& entry, double now);
    void peek_step(PetSprite& sprite, Entry& entry, double now);
    void tween_step(PetSprite& sprite, Entry& entry, double now);
    void enter(PetSprite& sprite, Entry& entry, double now);
    void begin_tween(Entry& entry, ProbeMode mode, int duration_ms, const motion::PeekPose& target,
                     double now);
    void apply_pose(PetSprite& sprite, const Entry& entry);

    ProbeEnabledReader enabled_;
    QRect bounds_;
    motion::MotionClock clock_;
    std::map<const PetSprite*, Entry> entries_;
    bool paused_ = false;
    double paused_at_ = 0.0;
};

// Whether the pet rests by itself: state Normal, not held, speed at most
// EDGE_REST_SPEED_EPS.
bool sprite_at_rest(const PetSprite& sprite);

}  // namespace pet::sprite
