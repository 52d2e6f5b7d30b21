#include "pet/sprite/pet_sprite.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "pet/media/character_manifest.h"
#include "pet/media/clip_library.h"
#include "pet/motion/desktop_area.h"
#include "pet/motion/motion_math.h"
#include "pet/sprite/window_effects.h"

namespace pet::sprite {

namespace {

// Halves to even, like every rounding of the sprite's geometry.
int round_even(double value) {
    return motion::truncate_to_int(std::nearbyint(value));
}

QSize logical_size_for(double scale) {
    return {std::max(1, round_even(media::CANVAS_W * scale)),
            std::max(1, round_even(media::CANVAS_H * scale))};
}

// The segment [value + off, value + off + span] placed inside [lo, hi]; a
// domain narrower than the segment aligns it with lo.
double clamp_axis(double value, double lo, double hi, double off, double span) {
    const double lower = lo - off;
    const double upper = hi - off - span;
    if (upper < lower) {
        return lower;
    }
    return std::clamp(value, lower, upper);
}

// Point-by-point containment of `body` in the union of `rects`: the grid
// cut at every rectangle edge inside the body, each cell's centre covered.
bool rect_covered(const QRectF& body, const QList<QRectF>& rects) {
    auto cuts = [](double lo, double hi, auto edges) {
        std::vector<double> out{lo, hi};
        for (double e : edges) {
            if (e > lo && e < hi) {
                out.push_back(e);
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };
    std::vector<double> x_edges;
    std::vector<double> y_edges;
    for (const QRectF& r : rects) {
        x_edges.push_back(r.left());
        x_edges.push_back(r.left() + r.width());
        y_edges.push_back(r.top());
        y_edges.push_back(r.top() + r.height());
    }
    const auto xs = cuts(body.left(), body.left() + body.width(), x_edges);
    const auto ys = cuts(body.top(), body.top() + body.height(), y_edges);
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const double cx = (xs[i] + xs[i + 1]) / 2.0;
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const double cy = (ys[j] + ys[j + 1]) / 2.0;
            const bool inside = std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) {
                return r.left() <= cx && cx <= r.left() + r.width() && r.top() <= cy &&
                       cy <= r.top() + r.height();
            });
            if (!inside) {
                return false;
            }
        }
    }
    return true;
}

QRectF bounding_rect(const QList<QRectF>& rects) {
    QRectF out = rects.front();
    for (const QRectF& r : rects) {
        out = out.united(r);
    }
    return out;
}

// Up to 10 % wider and 15 % lower at pulse 1, on the middle of the feet.
QRect squash_rect_at(const QRect& r, double pulse) {
    const int width = std::max(1, round_even(r.width() * (1.0 + 0.10 * pulse)));
    const int height = std::max(1, round_even(r.height() * (1.0 - 0.15 * pulse)));
    return QRect(r.left() + round_even((r.width() - width) / 2.0), r.top() + (r.height() - height),
                 width, height);
}

std::uint64_t next_collision_number() {
    static std::uint64_t next = 1;
    return next++;
}

std::invalid_argument not_positive(const char* prefix, double value) {
    return std::invalid_argument(
        (QString::fromUtf8(prefix) + QString::number(value)).toStdString());
}

}  // namespace

PetSprite::PetSprite(media::ClipLibrary* library, std::optional<QPointF> pos, motion::Facing facing,
                     double scale, QObject* parent)
    : QObject(parent), library_(library), facing_(facing) {
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        throw not_positive("scale 必须为正: ", scale);
    }
    scale_ = scale;
    logical_size_ = logical_size_for(scale_);
    set_pos(pos.value_or(QPointF(0.0, 0.0)));
}

PetSprite::~PetSprite() {
    shared_decode_.end(false);
    disconnect_clip();
}

void PetSprite::set_library(media::ClipLibrary* library) {
    if (library != library_) {
        // The old library's clips go with it.
        shared_decode_.end(false);
    }
    library_ = library;
    body_local_.reset();
}

// --- placement -------------------------------------------------------------

QList<QRectF> PetSprite::clamp_targets() const {
    if (const auto relaxed = probe_clamp_bounds()) {
        return {*relaxed};
    }
    if (clamp_rects_) {
        return *clamp_rects_;
    }
    if (bounds_) {
        return {*bounds_};
    }
    return {};
}

void PetSprite::set_pos(const QPointF& point) {
    double x = point.x();
    double y = point.y();
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;  // a broken velocity or target must not carry the pet away
    }
    QList<QRectF> targets = clamp_targets();
    // A dragged or flying pet may cross the hole beside a shorter screen;
    // the drop and the landing snap it into a screen afterwards.
    if ((dragging_ || interaction_state_ == motion::InteractionState::Thrown) && clamp_rects_ &&
        clamp_rects_->size() >= 2 && !probe_active()) {
        targets = {bounding_rect(*clamp_rects_)};
    }
    if (!targets.isEmpty()) {
        const QRect b = body_local_rect();
        const QRectF body(x + b.x(), y + b.y(), b.width(), b.height());
        if (!(targets.size() >= 2 && rect_covered(body, targets))) {
            double best_cost = std::numeric_limits<double>::infinity();
            double best_x = x;
            double best_y = y;
            for (const QRectF& t : targets) {
                const double cx = clamp_axis(x, t.left(), t.left() + t.width(), b.x(), b.width());
                const double cy = clamp_axis(y, t.top(), t.top() + t.height(), b.y(), b.height());
                const double cost = (cx - x) * (cx - x) + (cy - y) * (cy - y);
                if (cost < best_cost) {
                    best_cost = cost;
                    best_x = cx;
                    best_y = cy;
                }
            }
            x = best_x;
            y = best_y;
        }
    }
    if (x == pos_.x() && y == pos_.y()) {
        return;
    }
    const QRect old = paint_bounds();
    pos_ = QPointF(x, y);
    const QRect now = paint_bounds();
    if (now == old && !frame_dirty_ && !spring_active_) {
        return;  // a sub-pixel move inside the same whole-pixel rectangle
    }
    report(old, now);
}

void PetSprite::set_bounds(const std::optional<QRectF>& rect) {
    bounds_ = rect;
    if (rect) {
        set_pos(pos_);
    }
}

void PetSprite::set_clamp_rects(const std::optional<QList<QRectF>>& rects) {
    // An empty list would leave the pet without a floor: treated as absent.
    clamp_rects_ = rects && !rects->isEmpty() ? rects : std::nullopt;
}

std::optional<QRectF> PetSprite::probe_clamp_bounds() const {
    if (!probe_active() || !bounds_) {
        return std::nullopt;
    }
    const QRectF& d = *bounds_;
    const QRect b = body_local_rect();
    // The body offset counts: bodies sit right of centre in their canvas,
    // and without it the left edge would hardly relax.
    return QRectF(d.left() - b.x() - b.width(), d.top() - b.y(),
                  d.width() + 2.0 * b.width() + 2.0 * b.x(), d.height() + 2.0 * b.y());
}

std::optional<QRectF> PetSprite::settling_rect() const {
    if (!clamp_rects_ || clamp_rects_->isEmpty()) {
        return std::nullopt;
    }
    const QRect b = body_local_rect();
    const double cx = pos_.x() + b.x() + b.width() / 2.0;
    const double cy = pos_.y() + b.y() + b.height() / 2.0;
    const QRectF* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const QRectF& r : *clamp_rects_) {
        const double dx = std::max({r.left() - cx, 0.0, cx - (r.left() + r.width())});
        const double dy = std::max({r.top() - cy, 0.0, cy - (r.top() + r.height())});
        const double d = dx * dx + dy * dy;
        if (d == 0.0) {
            return r;
        }
        if (d < best) {
            best = d;
            nearest = &r;
        }
    }
    return *nearest;
}

std::optional<QRectF> PetSprite::ground_domain() const {
    if (const auto relaxed = probe_clamp_bounds()) {
        return relaxed;
    }
    if (clamp_rects_) {
        return settling_rect();
    }
    return bounds_;
}

bool PetSprite::at_ground() const {
    const auto domain = ground_domain();
    if (!domain) {
        return false;
    }
    const QRect b = body_local_rect();
    const double ground = clamp_axis(std::numeric_limits<double>::infinity(), domain->top(),
                                     domain->top() + domain->height(), b.y(), b.height());
    return pos_.y() >= ground - 1.0;
}

void PetSprite::snap_into_screen_if_needed() {
    if (!clamp_rects_) {
        return;
    }
    const QRect b = body_local_rect();
    const QRect body(motion::truncate_to_int(pos_.x() + b.x()),
                     motion::truncate_to_int(pos_.y() + b.y()), b.width(), b.height());
    QList<QRect> screens;
    for (const QRectF& r : *clamp_rects_) {
        screens.push_back(QRect(motion::truncate_to_int(r.x()), motion::truncate_to_int(r.y()),
                                motion::truncate_to_int(r.width()),
                                motion::truncate_to_int(r.height())));
    }
    if (const auto top_left = motion::snap_to_nearest_screen(body, screens)) {
        set_pos(QPointF(top_left->x() - b.x(), top_left->y() - b.y()));
    }
}

// --- geometry ----------------------------------------------------------------

QSize PetSprite::physical_size() const {
    return {std::max(1, round_even(media::CANVAS_W * scale_ * dpr_)),
            std::max(1, round_even(media::CANVAS_H * scale_ * dpr_))};
}

QRect PetSprite::rect() const {
    const std::tuple key{motion::truncate_to_int(pos_.x()), motion::truncate_to_int(pos_.y()),
                         logical_size_.width(), logical_size_.height()};
    if (key != rect_key_) {
        rect_key_ = key;
        rect_ = QRect(std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key));
    }
    return rect_;
}

QRect PetSprite::body_local_rect() const {
    if (!body_local_ || body_local_library_ != library_) {
        body_local_library_ = library_;
        std::optional<media::BodyBox> box;
        if (library_) {
            box = media::character_body_box(library_->character_id(), library_->geometry_root());
        }
        if (box) {
            body_local_ = QRect(round_even(box->x1 * scale_), round_even(box->y1 * scale_),
                                std::max(1, round_even((box->x2 - box->x1) * scale_)),
                                std::max(1, round_even((box->y2 - box->y1) * scale_)));
        } else {
            body_local_ = QRect(QPoint(0, 0), logical_size_);
        }
    }
    return *body_local_;
}

QRect PetSprite::body_rect() const {
    return body_local_rect().translated(rect().topLeft());
}

QRect PetSprite::squash_envelope() const {
    // The widest and flattest moment; every squash rectangle lies inside
    // its union with rect().
    return squash_rect_at(rect(), 1.0);
}

QRect PetSprite::squash_rect() const {
    if (!squash_progress_) {
        return rect();
    }
    const double p = std::clamp(*squash_progress_, 0.0, 1.0);
    return squash_rect_at(rect(), std::sin(std::numbers::pi * p));
}

QRect PetSprite::paint_bounds() const {
    const QRect r = rect();
    const std::tuple key{r, probe_angle_, throw_angle_, squashing()};
    if (paint_bounds_key_ == key) {
        return paint_bounds_;
    }
    paint_bounds_key_ = key;
    // A squash widens the frame beyond rect(): without it in the bounds a
    // window would leave the squashed corners on screen.
    const QRect drawn = squashing() ? r.united(squash_envelope()) : r;
    double angle = 0.0;
    if (is_real_rotation(throw_angle_)) {
        angle = probe_angle_ + throw_angle_;
    } else if (is_real_rotation(probe_angle_)) {
        angle = probe_angle_;
    }
    paint_bounds_ =
        is_real_rotation(angle) ? rotated_region_bounds(drawn, r, angle).united(drawn) : drawn;
    return paint_bounds_;
}

// --- state -------------------------------------------------------------------

void PetSprite::report(const QRect& old_bounds, const QRect& new_bounds) {
    if (dirty_cb_) {
        dirty_cb_(old_bounds, new_bounds);
    }
}

void PetSprite::note_kinetic() {
    if (kinetic_cb_) {
        kinetic_cb_();
    }
}

void PetSprite::set_velocity(const QPointF& velocity) {
    velocity_ = velocity;
    if (!velocity.isNull()) {
        note_kinetic();
    }
}

void PetSprite::set_facing(motion::Facing facing) {
    if (facing == facing_) {
        return;
    }
    facing_ = facing;
    // The mirrored frame must reach the screen even with a paused clip.
    frame_dirty_ = true;
}

void PetSprite::set_scale(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        throw not_positive("scale 必须为正: ", scale);
    }
    if (scale == scale_) {
        return;
    }
    const QRect old = paint_bounds();
    scale_ = scale;
    logical_size_ = logical_size_for(scale_);
    body_local_.reset();
    invalidate_frames();
    set_pos(pos_);  // the body box has a new size
    report(old, paint_bounds());
}

void PetSprite::set_dpr(double ratio) {
    if (!(ratio > 0.0) || !std::isfinite(ratio)) {
        throw not_positive("dpr 必须为正: ", ratio);
    }
    if (ratio == dpr_) {
        return;
    }
    dpr_ = ratio;
    invalidate_frames();
    const QRect bounds = paint_bounds();
    report(bounds, bounds);
}

void PetSprite::set_visible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    const QRect bounds = paint_bounds();
    report(bounds, bounds);
}

void PetSprite::set_probe_pose(double angle_deg, double exposure) {
    if (!std::isfinite(angle_deg)) {
        angle_deg = 0.0;
    }
    exposure = std::isnan(exposure) ? 1.0 : std::clamp(exposure, 0.0, 1.0);
    if (angle_deg == probe_angle_ && exposure == probe_exposure_) {
        return;
    }
    const QRect old = paint_bounds();
    probe_angle_ = angle_deg;
    probe_exposure_ = exposure;
    report(old, paint_bounds());
}

void PetSprite::clear_probe_pose() {
    if (!probe_active() && !is_real_rotation(probe_angle_)) {
        return;
    }
    const QRect old = paint_bounds();
    probe_angle_ = 0.0;
    probe_exposure_ = 1.0;
    set_pos(pos_);  // back into the normal domain
    report(old, paint_bounds());
}

void PetSprite::set_throw_rotation(double angle_deg) {
    if (!std::isfinite(angle_deg)) {
        angle_deg = 0.0;
    }
    if (angle_deg == throw_angle_) {
        return;
    }
    const QRect old = paint_bounds();
    throw_angle_ = angle_deg;
    report(old, paint_bounds());
}

const QString& PetSprite::collision_id() const {
    if (collision_id_.isEmpty()) {
        collision_id_ = QStringLiteral("pet-sprite-%1").arg(next_collision_number());
    }
    return collision_id_;
}

void PetSprite::set_playback_speed(double speed) {
    playback_speed_ = speed;
    if (clip_) {
        clip_->set_playback_speed(speed);
    }
}

void PetSprite::set_ffmpeg_recycle_minutes(double minutes) {
    recycle_minutes_ = minutes;
    if (clip_) {
        clip_->set_recycle_minutes(minutes);
    }
}

void PetSprite::set_drag_spring(double k, double c) {
    drag_spring_k_ = k;
    drag_spring_c_ = c;
}

}  // namespace pet::sprite
