#include "animation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "pet/media/catalogue.h"

namespace chargen {

namespace {

// Phase at which the loop should start: right after its smallest step.
double calmest_phase(const AnimationSpec& spec) {
    const int n = spec.frames;
    std::vector<QImage> frames;
    for (int i = 0; i < n; ++i) {
        frames.push_back(render_frame(spec, i));
    }
    std::vector<double> change(n), ground(n, 0.0);
    for (int i = 0; i < n; ++i) {
        change[i] = changed_share(frames[i], frames[(i + 1) % n]);
        if (spec.gait) {
            const auto& progress = spec.gait->progress;
            ground[i] = std::abs(progress(static_cast<double>(i + 1) / n) -
                                 progress(static_cast<double>(i) / n));
        }
    }
    // Among the quietest quarter of the steps, a move takes the one where
    // the feet advance least: the curve holds the pet still at the seam.
    std::vector<double> sorted = change;
    std::sort(sorted.begin(), sorted.end());
    const double quiet = sorted[n / 4];
    int best = 0;
    for (int i = 1; i < n; ++i) {
        const bool candidate = change[i] <= quiet;
        const bool best_candidate = change[best] <= quiet;
        if (candidate &&
            (!best_candidate || ground[i] < ground[best] - 1e-9 ||
             (std::abs(ground[i] - ground[best]) <= 1e-9 && change[i] < change[best]))) {
            best = i;
        }
    }
    return static_cast<double>((best + 1) % n) / n;
}

std::vector<AnimationSpec> build() {
    std::vector<AnimationSpec> specs;
    add_core_animations(specs);
    add_acts_daily(specs);
    add_acts_play(specs);
    add_acts_food(specs);
    add_acts_seasons(specs);
    std::vector<AnimationSpec> ordered;
    // The scripts are registered by topic; the program's catalogue puts them
    // back in the order it lists them.
    for (const pet::media::AnimFile& file : pet::media::anim_files()) {
        const QString n = QString::fromStdString(file.name);
        auto it = std::find_if(specs.begin(), specs.end(),
                               [&](const AnimationSpec& s) { return s.name == n; });
        if (it == specs.end()) {
            throw std::runtime_error("missing animation script: " + n.toStdString());
        }
        ordered.push_back(*it);
    }
    if (ordered.size() != specs.size()) {
        throw std::runtime_error("animation scripts outside the catalogue order");
    }
    for (AnimationSpec& spec : ordered) {
        if (spec.loops && spec.rephase) {
            spec.phase_offset = calmest_phase(spec);
        }
    }
    return ordered;
}

}  // namespace

const std::vector<AnimationSpec>& all_animations() {
    static const std::vector<AnimationSpec> specs = build();
    return specs;
}

FrameTime frame_time(const AnimationSpec& spec, int index) {
    FrameTime t;
    t.index = index;
    t.count = spec.frames;
    t.u = spec.loops ? std::fmod(static_cast<double>(index) / spec.frames + spec.phase_offset, 1.0)
                     : static_cast<double>(index) / std::max(1, spec.frames - 1);
    t.seconds = static_cast<double>(index) / FPS;
    return t;
}

QImage render_frame(const AnimationSpec& spec, int index) {
    QImage image(CANVAS_W, CANVAS_H, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    draw_scene(p, spec.script(frame_time(spec, index)));
    p.end();
    return image;
}

double clip_progress(const AnimationSpec& spec, double phase) {
    const auto& p = spec.gait->progress;
    const double off = spec.phase_offset;
    const double q = phase + off;
    return q >= 1 ? 1 + p(q - 1) - p(off) : p(q) - p(off);
}

double changed_share(const QImage& a, const QImage& b) {
    constexpr int THRESHOLD = 24;
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* ra = a.constScanLine(y);
        const uchar* rb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            for (int c = 0; c < 4; ++c) {
                if (std::abs(ra[x * 4 + c] - rb[x * 4 + c]) > THRESHOLD) {
                    ++changed;
                    break;
                }
            }
        }
    }
    return static_cast<double>(changed) / (static_cast<double>(a.width()) * a.height());
}

Pose idle_pose(double phase) {
    Pose p = rest_pose();
    // Phase 0 is the top of the breath, where nothing moves fast: the idle
    // loop's seam and the pose that acts start from.
    const double breath = std::cos(2 * M_PI * phase);
    p.squash = 0.018 * breath;
    p.head_dy = 1.2 * breath;
    p.hand_l += QPointF(-0.8 * breath, -1.2 * breath);
    p.hand_r += QPointF(0.8 * breath, -1.2 * breath);
    p.tail = 4 * std::cos(2 * M_PI * phase + 0.3);
    p.hair_swing = 1.5 * std::cos(2 * M_PI * phase - 0.3);
    return p;
}

}  // namespace chargen
