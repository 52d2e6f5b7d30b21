// Frame cache, painting, squash and hit test of a PetSprite.
#include <QPainter>

#include <cmath>
#include <utility>

#include "pet/base/perf_stats.h"
#include "pet/media/clip_library.h"
#include "pet/media/decoded_frames.h"
#include "pet/motion/motion_math.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/window_effects.h"

namespace pet::sprite {

namespace {

constexpr double SQUASH_SECONDS = SQUASH_DURATION_MS / 1000.0;

}  // namespace

bool PetSprite::mirrored() const {
    if (facing_ != motion::Facing::Right) {
        return false;
    }
    // Clips with lettering are never mirrored.
    return !(library_ && clip_name_ && library_->no_mirror().contains(*clip_name_));
}

void PetSprite::rebuild_frame() {
    if (!clip_) {
        return;
    }
    const bool stand_in = !first_frame_stand_in_.isNull();
    const Signature signature{clip_.data(), stand_in ? 0 : clip_->currentFrameNumber(), scale_,
                              dpr_, stand_in};
    if (signature_ == signature) {
        if (perfstats::ENABLED.load(std::memory_order_relaxed)) {
            perfstats::note("sprite.frame_reused");
        }
        return;
    }
    const QSize target = physical_size();
    // A looping clip shows the same images again: what was made of one
    // before (by this pet, another of its size, or the clip's own decode at
    // this size) is taken as it is, and the clip did not even decode it.
    std::optional<media::KeptFrameKey> key;
    if (!stand_in && clip_->frames_repeat()) {
        const QString identity = clip_->current_frame_identity();
        if (!identity.isEmpty()) {
            key = shown_frame_key(identity);
            std::optional<media::VisibleFrame> kept = media::kept_visible_frame(*key);
            if (kept && kept->canvas == target &&
                kept->image.format() == QImage::Format_ARGB32_Premultiplied) {
                show_frame_part(std::move(*kept));
                signature_ = signature;
                return;
            }
        }
    }
    QImage image = stand_in ? first_frame_stand_in_ : media::clip_current_image(*clip_);
    if (image.isNull()) {
        return;  // the previous frame stays; the next paint tries again
    }
    const bool timed = perfstats::ENABLED.load(std::memory_order_relaxed);
    const double began = timed ? perfstats::clock() : 0.0;
    // Premultiplied before smooth scaling, or transparent neighbours bleed
    // dark fringes into the edges.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (image.size() != target) {
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Carried by the image, so the pixmap made of it shares its pixels.
    image.setDevicePixelRatio(dpr_);
    media::VisibleFrame visible = media::visible_part(image);
    if (key) {
        media::keep_visible_frame(*key, visible);
    }
    show_frame_part(std::move(visible));
    signature_ = signature;
    if (timed) {
        perfstats::time("sprite.frame_rebuilt", perfstats::clock() - began);
    }
}

media::KeptFrameKey PetSprite::shown_frame_key(const QString& identity) const {
    return media::KeptFrameKey{identity.toStdString(), physical_size(), dpr_};
}

void PetSprite::show_frame_part(media::VisibleFrame visible) {
    // The cache keeps images only (its table is emptied by decoding
    // threads); the pixmap is made here, on the GUI thread, over the same
    // pixels. No opaque detection: it would convert an opaque frame to a
    // copy of another format.
    pixmap_ = QPixmap::fromImage(visible.image, Qt::NoOpaqueDetection);
    hit_image_ = std::move(visible.image);
    frame_offset_ = visible.offset;
    frame_canvas_ = visible.canvas;
}

QRectF PetSprite::shown_part_rect(const QRectF& frame) const {
    if (frame_canvas_.isEmpty()) {
        return frame;
    }
    const double sx = frame.width() / frame_canvas_.width();
    const double sy = frame.height() / frame_canvas_.height();
    // The pixmap's own size: the hit image goes at a bind, the frame on
    // show stays until the new clip's first one.
    return QRectF(frame.x() + frame_offset_.x() * sx, frame.y() + frame_offset_.y() * sy,
                  pixmap_.width() * sx, pixmap_.height() * sy);
}

QPixmap PetSprite::shown_pixmap() const {
    if (pixmap_.isNull()) {
        return pixmap_;
    }
    // The pixmap, not the hit image, which a clip switch drops at once.
    QImage whole = media::whole_frame({pixmap_.toImage(), frame_offset_, frame_canvas_});
    if (mirrored()) {
        whole = whole.mirrored(/*horizontally=*/true, /*vertically=*/false);
    }
    QPixmap shown = QPixmap::fromImage(std::move(whole));
    shown.setDevicePixelRatio(dpr_);
    return shown;
}

void PetSprite::invalidate_frames() {
    if (clip_) {
        clip_->set_decode_size(physical_size());
    }
    signature_.reset();
    hit_image_ = QImage();
    frame_dirty_ = true;
    rebuild_frame();
}

void PetSprite::on_frame_changed(int index) {
    // The clip has a frame of its own from now on.
    const bool had_stand_in = !std::exchange(first_frame_stand_in_, QImage()).isNull();
    if (!had_stand_in && signature_ && signature_->clip == clip_.data() &&
        signature_->frame == index) {
        // The frame on screen again (a held or repeated frame): nothing to
        // redraw, so a pet that stands still costs no paint.
        if (perfstats::ENABLED.load(std::memory_order_relaxed)) {
            perfstats::note("sprite.frame_repeated");
        }
        return;
    }
    // At once, so frames reach the screen while the tick idles; and only
    // here, not again from the next tick, which would paint the same frame
    // a second time.
    const QRect bounds = paint_bounds();
    report(bounds, bounds);
}

std::optional<PaintChange> PetSprite::advance(double dt) {
    if (!(dt > 0.0) || !std::isfinite(dt)) {
        dt = 0.0;
    }
    // Motion made between ticks (throw physics, mouse) must still erase the
    // pixels of the last report.
    const QRect old = last_reported_.value_or(paint_bounds());
    if (dragging_ && drag_physics_ && spring_target_) {
        const QPointF target = *spring_target_;
        const double vx = motion::spring_velocity(spring_velocity_.x(), pos_.x(), target.x(), dt,
                                                  drag_spring_k_, drag_spring_c_);
        const double vy = motion::spring_velocity(spring_velocity_.y(), pos_.y(), target.y(), dt,
                                                  drag_spring_k_, drag_spring_c_);
        spring_velocity_ = QPointF(vx, vy);
        spring_active_ = true;
        set_pos(pos_ + QPointF(vx * dt, vy * dt));
        if (std::abs(target.x() - pos_.x()) < 0.5 && std::abs(target.y() - pos_.y()) < 0.5 &&
            std::abs(vx) < 5.0 && std::abs(vy) < 5.0) {
            spring_velocity_ = QPointF();
            spring_active_ = false;
            set_pos(target);
        }
    }
    if (interaction_state_ == motion::InteractionState::Normal && !velocity_.isNull()) {
        set_pos(pos_ + velocity_ * dt);
    }
    bool squash_ran = false;
    if (squash_progress_) {
        squash_ran = true;
        *squash_progress_ += dt / SQUASH_SECONDS;
        if (*squash_progress_ >= 1.0) {
            squash_progress_.reset();
        }
    }
    const QRect now = paint_bounds();
    if (now != old || frame_dirty_ || squash_ran) {
        frame_dirty_ = false;
        last_reported_ = now;
        return PaintChange{old, now};
    }
    return std::nullopt;
}

void PetSprite::squash() {
    const QRect old = paint_bounds();
    squash_progress_ = 0.0;
    report(old, paint_bounds());
}

void PetSprite::paint(QPainter& painter) {
    rebuild_frame();
    if (pixmap_.isNull()) {
        return;
    }
    // The frame goes to rect()'s whole-pixel corner, not the fractional
    // position: the painter would round that up and put a column outside
    // rect(), where no repaint erases it and no hit test finds it.
    const QRect r = rect();
    begin_rotation(painter, r, throw_angle_);
    begin_rotation(painter, r, probe_angle_);
    // A pet facing right is drawn through a mirroring transform, never
    // copied: the raster engine blits a plain horizontal flip as cheaply
    // as an unmirrored frame, and both facings share one scaled frame.
    const bool flip = mirrored();
    if (flip) {
        painter.save();
        painter.translate(2 * r.x() + r.width(), 0);
        painter.scale(-1.0, 1.0);
    }
    if (squash_progress_) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(shown_part_rect(squash_rect()), pixmap_, QRectF(pixmap_.rect()));
        painter.restore();
    } else if (dpr_ == 1.0) {
        painter.drawPixmap(r.topLeft() + frame_offset_, pixmap_);
    } else {
        painter.drawPixmap(shown_part_rect(r).topLeft(), pixmap_);
    }
    if (flip) {
        painter.restore();
    }
    end_rotation(painter, probe_angle_);
    end_rotation(painter, throw_angle_);
}

int PetSprite::alpha_at(const QPointF& local) const {
    // Turned back about rect()'s own centre, the pivot of paint(): the
    // centre of a canvas at the origin differs by a pixel at negative
    // window coordinates (integer halving truncates toward zero).
    const QRect r = rect();
    QPointF p = local + QPointF(r.topLeft());
    p = unrotate_point(p, r, throw_angle_);
    if (hit_image_.isNull()) {
        return 0;
    }
    p = unrotate_point(p, r, probe_angle_) - QPointF(r.topLeft());
    const QSize canvas = frame_canvas_;
    const double ix_f = std::floor(p.x() * canvas.width() / r.width());
    const double iy_f = std::floor(p.y() * canvas.height() / r.height());
    if (!(ix_f >= 0.0 && iy_f >= 0.0 && ix_f < canvas.width() && iy_f < canvas.height())) {
        return 0;
    }
    // The frame is kept unmirrored and mirrored only as it is drawn; only
    // its visible part is kept, and around it nothing is hit.
    const int ix =
        (mirrored() ? canvas.width() - 1 - static_cast<int>(ix_f) : static_cast<int>(ix_f)) -
        frame_offset_.x();
    const int iy = static_cast<int>(iy_f) - frame_offset_.y();
    if (ix < 0 || iy < 0 || ix >= hit_image_.width() || iy >= hit_image_.height()) {
        return 0;
    }
    const auto* line = reinterpret_cast<const QRgb*>(hit_image_.constScanLine(iy));
    return qAlpha(line[ix]);
}

bool PetSprite::hits(const QPointF& window_point) const {
    if (!visible_) {
        return false;
    }
    const QPoint p(motion::truncate_to_int(window_point.x()),
                   motion::truncate_to_int(window_point.y()));
    if (!paint_bounds().contains(p)) {
        return false;
    }
    return alpha_at(QPointF(p - rect().topLeft())) >= ALPHA_HIT_THRESHOLD;
}

}  // namespace pet::sprite
