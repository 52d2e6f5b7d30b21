#include "animation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace chargen {

namespace {

// Catalogue order of the 51 animations; the scripts are registered by topic,
// this list puts them back in the order the program lists them.
const char* const ORDER[] = {
    "待机呼吸休闲",
    "东张西望",
    "螃蟹走路",
    "漂浮踏步",
    "左转奔跑",
    "点击回应 - 开心跃动",
    "点击回应 - 害羞惊讶",
    "点击回应 - 傲娇生气（侧身展示）",
    "被鼠标拖拽悬空反馈",
    "悠闲哼歌",
    "超大伸懒腰",
    "原地专心玩魔方",
    "原地敲击桌面互动",
    "原地重力下蹲压缩",
    "哈欠连天",
    "原地小憩沉眠",
    "原地蹲下玩玩具汽车",
    "鲸鱼吐泡泡特效",
    "女仆屈膝礼仪",
    "被吓一跳（炸毛）",
    "原地跳跃抓碎头顶物品",
    "小幅度原地 360 度旋转展示",
    "偷吃零食被抓住",
    "玩游戏气急败坏",
    "用鲸鱼尾巴拍打地面",
    "打瞌睡被惊醒",
    "玩水枪",
    "小提琴演奏",
    "蓝鲸现世",
    "吃白饭",
    "照镜子",
    "优雅女仆舞",
    "轻快摇摆舞",
    "可爱宅舞",
    "整体换装试色",
    "大口吃零食",
    "吹气球",
    "动物环绕",
    "深度思考碎碎念",
    "轻快记录",
    "写代码",
    "吃Token",
    "吃早餐",
    "吃午餐",
    "吃晚餐",
    "放风筝",
    "摇扇纳凉",
    "吃冰淇淋融化",
    "被落叶淹没",
    "中秋赏月吃月饼",
    "堆雪人",
};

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
    for (const char* name : ORDER) {
        const QString n = QString::fromUtf8(name);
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
