// Wander planning: how far a body may walk on either side, which way to go,
// the vertical target, whole gait loops, and where the pet is at a frame or
// a time of its move. Facing follows the target and the position, never
// chance; randomness only picks among allowed choices, through an
// injectable source.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "pet/base/random_source.h"
#include "pet/motion/motion_math.h"
#include "pet/motion/move_plan.h"

namespace pet::motion {

// cx is the body centre x; the bounds are the extreme values cx may take.
struct BodyReach {
    double cx = 0.0;
    double left_bound = 0.0;
    double right_bound = 0.0;
};

// `avail_right` is the inclusive right edge (left + width − 1).
BodyReach body_reach(double avail_left, double avail_right, double body_left, double body_width,
                     double margin);

// −1 (left), +1 (right), or nothing when no side has `min_distance` of room.
// Draws only when both sides have room.
std::optional<int> choose_move_direction(double cx, double left_bound, double right_bound,
                                         double min_distance,
                                         RandomSource& rnd = default_random_source());

// "right" when the body is left of the middle band, "left" when right of it,
// nothing inside the band (boundaries included).
std::optional<QString> inward_facing(double cx, double left_bound, double right_bound,
                                     double ratio = 0.07);

// Body top for the move; `bottom` is the inclusive bottom edge of the area.
int wander_target_y(double start_y, double top, double bottom, double height, double margin,
                    RandomSource& rnd = default_random_source());

struct QuantizedMove {
    int loops = 1;
    double distance = 0.0;
    double duration = 0.0;
};

// Whole gait loops for a distance, reduced to fit the room; one loop that is
// longer than the room is cut to the room.
QuantizedMove quantize_move(double distance_px, double stride_px, double room_px,
                            double loop_duration);

// Position on the move after `frames_elapsed` frames (fractions interpolate).
Vec2 move_position_at_frame(const MovePlan& plan, double frames_elapsed);

// Progress 0..1 of a move after `elapsed` seconds, through the same curve
// rule as move_position_at_frame.
double curve_progress_at_time(const std::vector<double>& curve, int frames_per_loop, int loops,
                              double elapsed, double loop_duration);

// What move_anim_tick needs of a legacy pet window.
class MoveAnimHost {
  public:
    virtual ~MoveAnimHost() = default;
    virtual const MovePlan* move_plan() const = 0;  // nullptr when not moving
    // "drag", "throw", or empty when no physics runs.
    virtual QString physics_mode() const = 0;
    virtual bool hidden_paused() const = 0;
    virtual bool closing() const = 0;
    // The window's single position exit.
    virtual void move_window_towards(double x, double y) = 0;
};

// Moves a legacy window between two decoded frames, at most one frame ahead
// of the last one, so a stalled decoder makes the pet wait instead of
// running ahead. `now` is on the clock of the plan's anchor_time.
void move_anim_tick(MoveAnimHost& host, double now);

}  // namespace pet::motion
