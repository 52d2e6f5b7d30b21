// The record of one wander move. The legacy pet window builds and stores it;
// the wander functions of both topologies read it.
#pragma once

#include <QString>

#include <vector>

namespace pet::motion {

struct MovePlan {
    QString anim;
    // Positions of the pet (window or sprite) at the start and at the end.
    double start_x = 0.0;
    double target_x = 0.0;
    double start_y = 0.0;
    double target_y = 0.0;
    double duration = 0.0;  // seconds, whole gait loops
    int loops = 1;
    int loops_done = 0;
    int frames_per_loop = 0;
    int total_frames = 0;  // loops × frames_per_loop
    // Per source frame of one gait loop, the share of the loop's distance
    // covered (non-decreasing); empty when the animation has no curve.
    std::vector<double> curve;
    // Frames elapsed at the last decoded frame and the monotonic time of it.
    double anchor_frames = 0.0;
    double anchor_time = 0.0;
    // "left" or "right": the side of the move.
    QString facing;
};

}  // namespace pet::motion
