// The golden spin: the whole character frame turns counter-clockwise
// through full revolutions in place, independent of any animation. The
// controller keeps only the angle and its timing; whoever hosts it applies
// the angle (the overlay shell through GoldenSpinSpriteHost, one target
// sprite at a time). Extra direct clicks queue revolutions, each shorter
// than the last, and rush the running one to its end. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "pet/motion/motion_timing.h"

namespace pet::sprite {

class PetSprite;

inline constexpr int GOLDEN_SPIN_DURATION_MS = 700;
inline constexpr double GOLDEN_SPIN_END_ANGLE = -360.0;
inline constexpr double GOLDEN_SPIN_ACCEL = 0.82;
inline constexpr int GOLDEN_SPIN_MIN_REV_MS = 200;
inline constexpr int GOLDEN_SPIN_CLICK_RUSH_MS = 130;
inline constexpr int GOLDEN_SPIN_TICK_MS = 16;

// The nominal duration of the revolution queued after one of `nominal_ms`:
// 0.82 × it to the nearest millisecond (halves to even), at least 200.
int next_revolution_ms(int nominal_ms);

class GoldenSpinController : public QObject {
    Q_OBJECT

  public:
    // `host_update` is told after every change of the angle or the state.
    explicit GoldenSpinController(std::function<void()> host_update, motion::MotionClock clock = {},
                                  QObject* parent = nullptr);

    bool active() const { return active_; }
    // Accumulated over queued revolutions (−360, −720, …), never wrapped;
    // 0 when idle.
    double current_angle_deg() const { return angle_; }
    bool pending_after_click() const { return pending_; }
    int remaining_turns() const { return remaining_turns_; }
    int revolution_ms() const { return revolution_ms_; }
    bool timer_running() const { return timer_.isActive(); }

    // One revolution of 700 ms; ignored while spinning.
    void start();
    // While spinning: one more turn, and the running revolution finishes
    // within 130 ms from where it stands. Otherwise as start().
    void spin_direct();
    // One spin is to start when the click animation ends.
    void arm_after_click();
    void consume_click_finished();
    // Back to idle at angle 0; the host is told only when a spin ran.
    void cancel();
    // Forgets a spin waiting for its click animation; a running one goes on.
    void cancel_pending() { pending_ = false; }

    // One timer step; the angle comes from the clock, so a late step never
    // slows the spin down.
    void update();

  private:
    void begin(int turns, int duration_ms);
    void reset_idle();
    void tell_host();
    double now() const { return clock_(); }

    std::function<void()> host_update_;
    motion::MotionClock clock_;
    QTimer timer_;
    bool active_ = false;
    bool pending_ = false;
    double angle_ = 0.0;
    int remaining_turns_ = 0;
    int nominal_ms_ = GOLDEN_SPIN_DURATION_MS;
    int revolution_ms_ = GOLDEN_SPIN_DURATION_MS;
    double revolution_start_ = 0.0;
    double start_angle_ = 0.0;
    double end_angle_ = GOLDEN_SPIN_END_ANGLE;
};

// The overlay's host of the one shared controller: routes its angle into the
// whole-frame rotation of one target sprite at a time.
class GoldenSpinSpriteHost {
  public:
    explicit GoldenSpinSpriteHost(motion::MotionClock clock = {});
    GoldenSpinSpriteHost(const GoldenSpinSpriteHost&) = delete;
    GoldenSpinSpriteHost& operator=(const GoldenSpinSpriteHost&) = delete;

    GoldenSpinController& controller() { return controller_; }
    PetSprite* target() const { return target_.data(); }
    // A different target first settles the old one: the spin is cancelled
    // and the old sprite turned upright.
    void set_target(PetSprite* sprite);
    // The sprite is about to leave its window.
    void forget(PetSprite& sprite);
    // Writes the controller's angle into the target; nothing without one.
    void update();

  private:
    void settle();

    QPointer<PetSprite> target_;
    GoldenSpinController controller_;
};

}  // namespace pet::sprite
