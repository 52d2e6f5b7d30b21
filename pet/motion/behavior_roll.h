// The pure choices of the behaviour chain: which way a body should look and
// how a walk is laid out in whole gait loops. Plain values and an injected
// random source, so the order of draws can be checked without a window.
#pragma once

#include <QPointF>
#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/random_source.h"
#include "pet/motion/sprite_states.h"

namespace pet::motion {

// What the behaviour does with a pet nobody holds; Drag and Thrown are the
// captured states, owned by the mouse or the flight physics.
enum class BehaviorState { Idle, Move, Turn, Click, Acts, Drag, Thrown };
// "idle", "move", "turn", "click", "acts", "drag", "thrown".
QString behavior_state_name(BehaviorState state);

bool pool_has(const std::vector<std::string>& pool, const std::string& name);

// The body box relative to the sprite's position, unrounded.
struct BodyGeometry {
    double off_x = 0.0;
    double off_y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Facing that turns the body toward the middle of `bounds`; nothing inside
// the middle band.
std::optional<Facing> inward_facing_of(const QPointF& pos, const BodyGeometry& body,
                                       const QRect& bounds, int margin);

// The gait of one walk animation as the library and the sprite know it.
struct WalkGait {
    double stride_px = 0.0;      // one loop's ground distance at the sprite's scale
    double loop_duration = 0.0;  // seconds of one loop at the sprite's speed
    std::vector<double> curve;   // empty without a curve
    int frames_per_loop = 0;
};

struct WalkPlan {
    std::string anim;
    QPointF target;
    double duration = 0.0;
    Facing facing = Facing::Left;
    std::vector<double> curve;
    int frames_per_loop = 0;
    int loops = 1;
    double loop_duration = 0.0;
};

struct WalkLimits {
    QRect bounds;
    int margin = 0;
    int min_distance = 0;
    int max_distance = 0;
};

// Lays out a walk of whole gait loops within the bounds, or nothing when
// none fits. Draws in this order: direction (only when both sides have
// room), distance, walk animation (only without `name`), vertical step
// (only when the vertical span is not empty). `gait_of` answers nothing for
// an animation without a known duration.
std::optional<WalkPlan> plan_walk(
    const QPointF& pos, const BodyGeometry& body, const WalkLimits& limits,
    const std::vector<std::string>& moves, const std::optional<std::string>& name,
    const std::function<std::optional<WalkGait>(const std::string&)>& gait_of, RandomSource& rng);

}  // namespace pet::motion
