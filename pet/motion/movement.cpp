#include "pet/motion/movement.h"

#include <algorithm>
#include <cmath>

namespace pet::motion {
namespace {

constexpr int MIN_VERTICAL_OFFSET = 40;
constexpr double VERTICAL_OFFSET_SHARE = 0.25;
// fe must pass the anchor by more than this to be worth a move.
constexpr double FRAME_EPSILON = 1e-9;

// Progress 0..1 through `loops` gait loops at a (possibly fractional) frame.
// A flat stretch of the curve keeps the pet standing while those frames show.
double curve_progress_at_frame(const std::vector<double>& curve, int frames_per_loop, int loops,
                               int total_frames, double frames_elapsed) {
    const int per_loop = std::max(1, frames_per_loop);
    loops = std::max(1, loops);
    const int total = std::max(1, total_frames);
    const double f = std::clamp(frames_elapsed, 0.0, static_cast<double>(total));
    const int loop_index = std::min(static_cast<int>(std::floor(f / per_loop)), loops - 1);
    const double intra = f - static_cast<double>(loop_index) * per_loop;
    const int last = static_cast<int>(curve.size()) - 1;
    const double q = std::min(static_cast<double>(last), intra * last / std::max(1, per_loop - 1));
    const int lo = static_cast<int>(std::floor(q));
    const double lo_value = curve[static_cast<std::size_t>(lo)];
    const double hi_value = curve[static_cast<std::size_t>(std::min(lo + 1, last))];
    const double intra_progress = lo_value + (hi_value - lo_value) * (q - lo);
    return (loop_index + intra_progress) / loops;
}

double plan_progress_at_frame(const MovePlan& plan, double frames_elapsed) {
    if (std::isnan(frames_elapsed)) {
        frames_elapsed = 0.0;
    }
    if (plan.curve.empty()) {
        const int total = std::max(1, plan.total_frames);
        if (frames_elapsed >= total - 1) {
            return 1.0;  // the last frame lands exactly on the target
        }
        return std::clamp(frames_elapsed / total, 0.0, 1.0);
    }
    return curve_progress_at_frame(plan.curve, plan.frames_per_loop, plan.loops, plan.total_frames,
                                   frames_elapsed);
}

}  // namespace

BodyReach body_reach(double avail_left, double avail_right, double body_left, double body_width,
                     double margin) {
    const double half = body_width / 2.0;
    return {body_left + half, avail_left + margin + half, avail_right - margin - half};
}

std::optional<int> choose_move_direction(double cx, double left_bound, double right_bound,
                                         double min_distance, RandomSource& rnd) {
    const bool left_room = cx - left_bound >= min_distance;
    const bool right_room = right_bound - cx >= min_distance;
    if (left_room && right_room) {
        static constexpr int SIDES[] = {-1, 1};
        return SIDES[rnd.pick_index(2)];
    }
    if (left_room) {
        return -1;
    }
    if (right_room) {
        return 1;
    }
    return std::nullopt;
}

std::optional<QString> inward_facing(double cx, double left_bound, double right_bound,
                                     double ratio) {
    const double centre = (left_bound + right_bound) / 2.0;
    const double band = (right_bound - left_bound) * ratio;
    if (cx < centre - band) {
        return QStringLiteral("right");
    }
    if (cx > centre + band) {
        return QStringLiteral("left");
    }
    return std::nullopt;
}

int wander_target_y(double start_y, double top, double bottom, double height, double margin,
                    RandomSource& rnd) {
    const double y_lo = top + margin;
    const double y_hi = bottom - height - margin;
    if (!(y_hi > y_lo)) {
        return truncate_to_int(start_y);
    }
    const int max_dy =
        std::max(MIN_VERTICAL_OFFSET, truncate_to_int(VERTICAL_OFFSET_SHARE * (y_hi - y_lo)));
    const double y = start_y + rnd.randint(-max_dy, max_dy);
    return truncate_to_int(std::clamp(y, y_lo, y_hi));
}

QuantizedMove quantize_move(double distance_px, double stride_px, double room_px,
                            double loop_duration) {
    const double stride = std::max(1.0, stride_px);
    int loops = std::max(1, truncate_to_int(std::nearbyint(distance_px / stride)));
    if (loops > 1 && loops * stride > room_px) {
        // Jump close to the answer, then finish with the plain rule.
        const int fitting = truncate_to_int(std::floor(room_px / stride));
        loops = std::clamp(fitting + 1, 1, loops);
        while (loops > 1 && loops * stride > room_px) {
            --loops;
        }
    }
    return {loops, std::min(loops * stride, room_px), loops * loop_duration};
}

Vec2 move_position_at_frame(const MovePlan& plan, double frames_elapsed) {
    const double p = plan_progress_at_frame(plan, frames_elapsed);
    return {plan.start_x + (plan.target_x - plan.start_x) * p,
            plan.start_y + (plan.target_y - plan.start_y) * p};
}

double curve_progress_at_time(const std::vector<double>& curve, int frames_per_loop, int loops,
                              double elapsed, double loop_duration) {
    loops = std::max(1, loops);
    if (loop_duration <= 0.0) {
        return 1.0;
    }
    if (curve.empty()) {
        return std::clamp(elapsed / (loop_duration * loops), 0.0, 1.0);
    }
    const int per_loop = std::max(1, frames_per_loop);
    double frame = std::max(0.0, elapsed) / loop_duration * per_loop;
    if (std::isnan(frame)) {
        frame = 0.0;
    }
    return std::clamp(curve_progress_at_frame(curve, per_loop, loops, per_loop * loops, frame), 0.0,
                      1.0);
}

void move_anim_tick(MoveAnimHost& host, double now) {
    const MovePlan* plan = host.move_plan();
    if (plan == nullptr || plan->total_frames <= 0) {
        return;
    }
    const QString mode = host.physics_mode();
    if (mode == QLatin1String("drag") || mode == QLatin1String("throw") || host.hidden_paused() ||
        host.closing()) {
        return;
    }
    if (plan->duration <= 0.0) {
        return;
    }
    double fe =
        plan->anchor_frames + (now - plan->anchor_time) * plan->total_frames / plan->duration;
    // The last frame is left to the frame handler, which commits the target.
    fe = std::min({fe, plan->anchor_frames + 1.0, static_cast<double>(plan->total_frames) - 1.0});
    if (!(fe > plan->anchor_frames + FRAME_EPSILON)) {
        return;
    }
    const Vec2 pos = move_position_at_frame(*plan, fe);
    host.move_window_towards(pos.x, pos.y);
}

}  // namespace pet::motion
