// The behaviour's record of one pet; owned by its controller, never stored
// on the sprite. Shared by the controller's two source files only.
#pragma once

#include <QMetaObject>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/media/clip.h"
#include "pet/sprite/behavior_controller.h"

namespace pet::sprite {

struct BehaviorController::Record {
    QPointer<PetSprite> sprite;
    QMetaObject::Connection gone;
    motion::BehaviorState state = motion::BehaviorState::Idle;
    std::optional<std::string> anim;
    double elapsed = 0.0;   // sum of tick steps since the state was entered
    double duration = 0.0;  // planned duration of the state
    std::optional<motion::WalkPlan> pending_move;
    std::unique_ptr<Predictor> predictor;

    // The walk in progress.
    std::optional<QPointF> move_target;
    std::optional<QPointF> move_start;
    std::vector<double> curve;
    int frames_per_loop = 0;
    int loops = 1;
    double loop_duration = 0.0;

    bool suspended = false;
    double gap_remaining = 0.0;
    bool was_flying = false;

    // One tail window per state kind; all cleared on every bind.
    motion::TailWindow acts_tail;
    motion::TailWindow idle_tail;
    motion::TailWindow move_tail;
    motion::TailWindow click_tail;
    motion::TailWindow turn_tail;
    int move_loops_done = 0;

    std::vector<QPointer<media::Clip>> landing_pinned;
    bool warm_landing_submitted = false;

    void clear_tails() {
        acts_tail = idle_tail = move_tail = click_tail = turn_tail = motion::TailWindow{};
        move_loops_done = 0;
    }
    void clear_walk() {
        move_target.reset();
        move_start.reset();
        curve.clear();
        frames_per_loop = 0;
        loops = 1;
        loop_duration = 0.0;
    }
};

}  // namespace pet::sprite
