#include "pet/motion/behavior_roll.h"

#include <algorithm>
#include <cmath>

#include "pet/motion/movement.h"

namespace pet::motion {

QString behavior_state_name(BehaviorState state) {
    switch (state) {
        case BehaviorState::Idle:
            return QStringLiteral("idle");
        case BehaviorState::Move:
            return QStringLiteral("move");
        case BehaviorState::Turn:
            return QStringLiteral("turn");
        case BehaviorState::Click:
            return QStringLiteral("click");
        case BehaviorState::Acts:
            return QStringLiteral("acts");
        case BehaviorState::Drag:
            return QStringLiteral("drag");
        case BehaviorState::Thrown:
            return QStringLiteral("thrown");
    }
    return {};
}

bool pool_has(const std::vector<std::string>& pool, const std::string& name) {
    return std::find(pool.begin(), pool.end(), name) != pool.end();
}

namespace {

BodyReach reach_of(const QPointF& pos, const BodyGeometry& body, const QRect& bounds, int margin) {
    return body_reach(bounds.left(), bounds.right(), pos.x() + body.off_x, body.width, margin);
}

}  // namespace

std::optional<Facing> inward_facing_of(const QPointF& pos, const BodyGeometry& body,
                                       const QRect& bounds, int margin) {
    const BodyReach reach = reach_of(pos, body, bounds, margin);
    const std::optional<QString> want =
        inward_facing(reach.cx, reach.left_bound, reach.right_bound);
    if (!want) {
        return std::nullopt;
    }
    return facing_from_name(*want);
}

std::optional<WalkPlan> plan_walk(
    const QPointF& pos, const BodyGeometry& body, const WalkLimits& limits,
    const std::vector<std::string>& moves, const std::optional<std::string>& name,
    const std::function<std::optional<WalkGait>(const std::string&)>& gait_of, RandomSource& rng) {
    if (moves.empty()) {
        return std::nullopt;
    }
    const BodyReach reach = reach_of(pos, body, limits.bounds, limits.margin);
    const std::optional<int> direction = choose_move_direction(
        reach.cx, reach.left_bound, reach.right_bound, limits.min_distance, rng);
    if (!direction) {
        return std::nullopt;
    }
    const double room = *direction < 0 ? reach.cx - reach.left_bound : reach.right_bound - reach.cx;
    // Truncated toward zero; room is at least min_distance here.
    const int far = std::min(limits.max_distance, static_cast<int>(room));
    if (far < limits.min_distance) {
        return std::nullopt;
    }
    const int distance = rng.randint(limits.min_distance, far);
    // Any walk, the one playing now included.
    const std::string anim =
        name ? *name : moves[std::min(rng.pick_index(moves.size()), moves.size() - 1)];
    const std::optional<WalkGait> gait = gait_of(anim);
    if (!gait || !(gait->loop_duration > 0.0)) {
        return std::nullopt;
    }
    const QuantizedMove move = quantize_move(distance, gait->stride_px, room, gait->loop_duration);

    const double centre_x = reach.cx + *direction * move.distance;
    const double top = wander_target_y(pos.y() + body.off_y, limits.bounds.top(),
                                       limits.bounds.bottom(), body.height, limits.margin, rng);
    WalkPlan plan;
    plan.anim = anim;
    plan.target = QPointF(centre_x - body.width / 2.0 - body.off_x, top - body.off_y);
    plan.duration = move.duration;
    plan.facing = *direction > 0 ? Facing::Right : Facing::Left;
    plan.curve = gait->curve;
    plan.frames_per_loop =
        gait->frames_per_loop > 0 ? gait->frames_per_loop : static_cast<int>(gait->curve.size());
    plan.loops = move.loops;
    plan.loop_duration = gait->loop_duration;
    return plan;
}

}  // namespace pet::motion
