// The capsule's motion effects as plain numbers: springs that carry a
// bounce or a bump back to rest, the breathing after a reply and the rest
// test. The window only steps them on its animation tick and reads them
// into its paint transform; its geometry never changes for them.
#pragma once

#include <string>
#include <utility>

namespace pet::island {

inline constexpr double KICK_STIFFNESS = 210.0;
inline constexpr double KICK_DAMPING = 17.0;
inline constexpr double SCALE_STIFFNESS = 170.0;
inline constexpr double SCALE_DAMPING = 15.0;
inline constexpr double TILT_STIFFNESS = 120.0;
inline constexpr double TILT_DAMPING = 10.0;
inline constexpr double SQUISH_STIFFNESS = 150.0;
inline constexpr double SQUISH_DAMPING = 8.5;
inline constexpr double KICK_MAX_PX = 5.0;
inline constexpr double KICK_V_MAX = 150.0;
inline constexpr double SCALE_MIN = 0.97;
inline constexpr double SCALE_MAX = 1.03;
inline constexpr double TILT_MAX_DEG = 3.5;
inline constexpr double TILT_V_MAX = 40.0;
inline constexpr double SQUISH_MIN = 0.85;
inline constexpr double SQUISH_MAX = 1.12;
inline constexpr double SQUISH_V_MAX = 3.5;
inline constexpr double BUMP_ANIM_MAX_S = 0.9;
inline constexpr double BREATHE_AFTER_EVENT_S = 5.0;
inline constexpr double HOVER_SCALE = 1.02;

// One semi-implicit Euler step; dt is clamped to 0..0.05 s. Returns the
// new value and velocity.
std::pair<double, double> spring_step(double value, double velocity, double target, double dt,
                                      double stiffness = KICK_STIFFNESS,
                                      double damping = KICK_DAMPING);

// The bounce of an event kind: "reply" 5.0, "balance" 3.5, "tier" 4.0,
// anything else 3.0.
double event_impulse(const std::string& kind);

class IslandMotion {
  public:
    // The capsule dips by 1.5 + min(impulse, 5) px and springs back.
    void bounce(double impulse = 4.0);
    // A bounce of the kind; a reply also breathes for 5 s from `now_s`.
    void notify_event(const std::string& kind, double now_s);
    // The outline squashes and wobbles towards (dir_x, dir_y).
    void bump(double strength, double dir_x, double dir_y);

    // One animation tick: the wobble countdown, then every spring.
    void step(double dt, double scale_target);
    // Whether any channel is out of its rest band or the breathing lasts.
    bool moving(double now_s, double scale_target) const;
    // At rest: the wobble channels settled, the scale on its target.
    void come_to_rest(double scale_target);
    // Everything at rest at once, breathing and wobble ended.
    void finish();

    // The breathing's vertical offset at `now_s`, whole pixels; 0 when over.
    int breathing_offset(double now_s) const;
    bool breathing(double now_s) const { return breathe_until_ > now_s; }

    double kick_x() const { return kick_x_; }
    double kick_y() const { return kick_y_; }
    double kick_vx() const { return kick_vx_; }
    double kick_vy() const { return kick_vy_; }
    double scale() const { return scale_; }
    double scale_velocity() const { return scale_v_; }
    double tilt() const { return tilt_; }
    double tilt_velocity() const { return tilt_v_; }
    double squish() const { return squish_; }
    double squish_velocity() const { return squish_v_; }
    double wobble_left() const { return wobble_left_; }

  private:
    void settle_wobble();

    double kick_x_ = 0;
    double kick_vx_ = 0;
    double kick_y_ = 0;
    double kick_vy_ = 0;
    double scale_ = 1.0;
    double scale_v_ = 0;
    double tilt_ = 0;
    double tilt_v_ = 0;
    double squish_ = 1.0;
    double squish_v_ = 0;
    double breathe_until_ = 0;
    double wobble_left_ = 0;
};

}  // namespace pet::island
