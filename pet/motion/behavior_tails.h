// When a state whose summed tick time is up may really end. Tick time
// reaches a state's duration before the clip has shown its last frames (the
// players' timers run on whole milliseconds above the nominal period, and
// the first frame comes late under load), and rebinding then would cut the
// loop before the end where a decoder can park. So the end waits, within a
// bounded grace, for evidence from the clip; a late tail is cut rather than
// the chain stalled.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pet::motion {

inline constexpr int ACTS_TAIL_GRACE_FRAMES = 4;
inline constexpr double ACTS_TAIL_GRACE_MIN_S = 0.35;
inline constexpr double ACTS_TAIL_GRACE_SAFETY = 1.25;
inline constexpr double ACTS_TAIL_GRACE_MAX_S = 0.5;
inline constexpr double IDLE_TAIL_GRACE_S = 0.5;
// How long a state whose animation's length is still unknown keeps it.
inline constexpr double UNKNOWN_LENGTH_WAIT_S = 10.0;
inline constexpr double ANIMATION_GAP_MAX_S = 3600.0;

// What the bound clip tells: its frame count (0 without one), the number of
// the last frame delivered (−1 without one), and whether it signals its end.
struct ClipEvidence {
    int frames = 0;
    int index = -1;
    bool has_end_signal = false;
};

// The tail of one binding; cleared on every bind, since evidence of an
// earlier binding must never end a later one.
struct TailWindow {
    std::optional<double> grace;  // nothing while the window is closed
    bool final_seen = false;
    bool clip_finished = false;
};

// Grace of an action whose clip is `deficit` frames short of its end.
double acts_tail_grace(double duration, int frames, int deficit);

// One check a tick from the state's time-up on; true once it may end.
// An action also ends one tick after its last frame was seen (the tick that
// painted it).
bool pass_acts_tail(TailWindow& window, const ClipEvidence& clip, double dt, double duration);
// Idle, walk, click and turn: with an end signal, only the signal or the
// grace ends them, since a delivered last frame does not prove that the
// reader has parked at its loop end.
bool pass_plain_tail(TailWindow& window, const ClipEvidence& clip, double dt);

// The idles then the turns, without any name that is also a walk.
std::vector<std::string> gap_pool(const std::vector<std::string>& idles,
                                  const std::vector<std::string>& turns,
                                  const std::vector<std::string>& moves);

// 0..3600; anything that is not a number gives 0.
double clean_gap_seconds(double seconds);

// The frame to offer the predictor, on a timeline of 1000 frames at
// 1000 fps, when `remaining` = duration − elapsed is within the lead; else
// nothing.
std::optional<int> prediction_frame(double duration, double elapsed, double lead);

}  // namespace pet::motion
