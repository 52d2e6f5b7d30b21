// One animation: a name, the folder it ships in, its length, and a script
// that builds the scene of any frame.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QString>

#include "rig.h"

namespace chargen {

inline constexpr int FPS = 24;

struct FrameTime {
    int index = 0;
    int count = 1;
    double u = 0;  // index / (count - 1) for one-shot clips, index / count for loops
    double seconds = 0;
};

// Gait of a move: where the body is along one loop and where both feet
// stand on the ground, so that planted feet never slide.
struct Gait {
    double stride = 0;                       // ground distance of one loop, px
    std::function<double(double)> progress;  // phase -> share of the stride covered, 0..1
};

struct AnimationSpec {
    QString name;
    QString folder;
    int frames = 48;
    bool loops = false;
    bool shows_writing = false;  // frames contain glyphs that must not be mirrored
    std::function<Scene(const FrameTime&)> script;
    std::optional<Gait> gait;
    // Loops start at their calmest frame pair so that the jump from the
    // last frame back to the first is the smallest step of the loop; the
    // idle keeps phase 0, the pose every act starts from.
    bool rephase = true;
    double phase_offset = 0;
};

// Every animation of the character, in catalogue order.
const std::vector<AnimationSpec>& all_animations();

// The parts of the catalogue, defined in their own files.
void add_core_animations(std::vector<AnimationSpec>& out);
void add_acts_daily(std::vector<AnimationSpec>& out);
void add_acts_play(std::vector<AnimationSpec>& out);
void add_acts_food(std::vector<AnimationSpec>& out);
void add_acts_seasons(std::vector<AnimationSpec>& out);
void add_acts_dance(std::vector<AnimationSpec>& out);

FrameTime frame_time(const AnimationSpec& spec, int index);

// Body progress of a move along one loop as the clip shows it (phase offset
// applied), 0 at frame 0.
double clip_progress(const AnimationSpec& spec, double phase);

// Share of pixels that visibly change between two frames; what "a jump"
// means for the loop seams.
double changed_share(const QImage& a, const QImage& b);
QImage render_frame(const AnimationSpec& spec, int index);

// The idle pose with breathing at loop phase `phase` (0..1): every act
// starts and ends on phase 0 so that chained clips meet.
Pose idle_pose(double phase);

}  // namespace chargen
