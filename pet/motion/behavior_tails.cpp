#include "pet/motion/behavior_tails.h"

#include <algorithm>
#include <cmath>

#include "pet/motion/behavior_roll.h"

namespace pet::motion {

double acts_tail_grace(double duration, int frames, int deficit) {
    const double interval = (duration > 0.0 && frames > 0) ? duration / frames : 0.0;
    const double floor = std::max(ACTS_TAIL_GRACE_MIN_S, ACTS_TAIL_GRACE_FRAMES * interval);
    const double estimate = deficit * interval * ACTS_TAIL_GRACE_SAFETY;
    return std::min(ACTS_TAIL_GRACE_MAX_S, std::max(floor, estimate));
}

namespace {

// The last-frame rule: pass when the last frame was seen at an earlier
// check (it has had one tick to be painted), else note it.
bool last_frame_painted(TailWindow& window, const ClipEvidence& clip) {
    if (clip.index >= clip.frames - 1) {
        if (window.final_seen) {
            return true;
        }
        window.final_seen = true;
    }
    return false;
}

}  // namespace

bool pass_acts_tail(TailWindow& window, const ClipEvidence& clip, double dt, double duration) {
    if (clip.frames <= 0) {
        return true;
    }
    if (!window.grace) {
        // No frame of this loop was ever delivered: nothing will come.
        if (clip.index <= 0) {
            return true;
        }
        const int deficit = std::max(0, clip.frames - 1 - clip.index);
        window.grace = acts_tail_grace(duration, clip.frames, deficit);
        window.final_seen = clip.index >= clip.frames - 1;
        return false;
    }
    window.grace = std::max(0.0, *window.grace - dt);
    if (window.clip_finished) {
        return true;
    }
    if (last_frame_painted(window, clip)) {
        return true;
    }
    return *window.grace <= 0.0;
}

bool pass_plain_tail(TailWindow& window, const ClipEvidence& clip, double dt) {
    if (clip.frames <= 0) {
        return true;
    }
    if (!window.grace) {
        if (clip.index <= 0) {
            return true;
        }
        window.grace = IDLE_TAIL_GRACE_S;
        window.final_seen = clip.index >= clip.frames - 1;
        return false;
    }
    window.grace = std::max(0.0, *window.grace - dt);
    if (window.clip_finished) {
        return true;
    }
    if (!clip.has_end_signal && last_frame_painted(window, clip)) {
        return true;
    }
    return *window.grace <= 0.0;
}

std::vector<std::string> gap_pool(const std::vector<std::string>& idles,
                                  const std::vector<std::string>& turns,
                                  const std::vector<std::string>& moves) {
    std::vector<std::string> pool;
    for (const auto* source : {&idles, &turns}) {
        for (const std::string& name : *source) {
            if (!pool_has(moves, name)) {
                pool.push_back(name);
            }
        }
    }
    return pool;
}

double clean_gap_seconds(double seconds) {
    if (std::isnan(seconds)) {
        return 0.0;
    }
    return std::clamp(seconds, 0.0, ANIMATION_GAP_MAX_S);
}

std::optional<int> prediction_frame(double duration, double elapsed, double lead) {
    if (!(duration > 0.0)) {
        return std::nullopt;
    }
    const double remaining = duration - elapsed;
    if (remaining > lead || remaining < 0.0) {
        return std::nullopt;
    }
    const long long m = std::llrint(remaining * 1000.0);
    return static_cast<int>(std::max<long long>(0, 999 - m));
}

}  // namespace pet::motion
