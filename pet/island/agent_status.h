// The agent status dot: which of six states it shows for the agent host's
// state word, the coarse busy flag, the pets' visibility and the 4 s done
// flag, with its shape and colour; and the sonar ring's phase. Plain
// values: the window owns the timers and the painting.
#pragma once

#include <string>

namespace pet::island {

enum class DotState { Error, Waiting, Working, Hidden, Done, Idle };
enum class DotShape { Solid, Ring, Glyph };

inline constexpr const char* DOT_ERROR_COLOR = "#f2777a";
inline constexpr const char* DOT_DONE_COLOR = "#50dc78";
inline constexpr double DOT_DONE_S = 4.0;
inline constexpr int STATUS_DOT_SIZE_PX = 8;
inline constexpr double DOT_RING_PX = 1.5;
inline constexpr int SONAR_PERIOD_MS = 1600;
inline constexpr int SONAR_TICK_MS = 33;

// First match wins: error, waiting, working (or busy), hidden (no pet
// visible, or offline), done, idle.
DotState resolve_dot_state(const std::string& state, bool busy, bool pet_visible, bool done);

struct DotStyle {
    DotShape shape = DotShape::Solid;
    std::string color;  // "#rrggbb"
};
DotStyle dot_style(DotState state, const std::string& accent, const std::string& neutral);

// The card's word for a dot state; the hidden state's depends on whether
// the pets are hidden or the agent host is offline.
std::string card_status_text(DotState state, bool pet_visible);

// The agent inputs the window holds, with the done flag timed by a
// monotonic clock the caller passes in.
class AgentStatus {
  public:
    struct Change {
        bool changed = false;
        // A rise into working or thinking: the window bounces unless quiet.
        bool rose_to_work = false;
    };
    // Edge-triggered; `window_shown` false: a success arms no done dot.
    Change set_state(const std::string& state, bool window_shown, bool pet_visible, double now_s);
    // True on a rising edge (the window bounces).
    bool set_busy(bool busy, bool window_shown, double now_s);
    void stop_done() { done_until_s_ = 0; }
    bool done(double now_s) const { return done_until_s_ > now_s; }
    // When the done dot ends; 0 while none shows.
    double done_until_s() const { return done_until_s_; }
    DotState dot(bool pet_visible, double now_s) const {
        return resolve_dot_state(state_, busy_, pet_visible, done(now_s));
    }
    const std::string& state() const { return state_; }
    bool busy() const { return busy_; }

  private:
    void arm_done(bool window_shown, double now_s);

    std::string state_;
    bool busy_ = false;
    double done_until_s_ = 0;
};

struct SonarRing {
    double radius = 0;
    int alpha = 0;
};
// Phase 0..1: radius 5 → 13 px, alpha 90 × (1 − t)³ rounded halves to even.
SonarRing sonar_ring_params(double t);

}  // namespace pet::island
