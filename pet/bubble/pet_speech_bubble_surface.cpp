// Where the bubble goes and how its shape is drawn: placement on the pet's
// screen (or inside the host window in capture-compat mode), the smooth
// move, and the outlines rebuilt only when their inputs change.
#include <QEasingCurve>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "pet/bubble/bubble_painting.h"
#include "pet/bubble/bubble_placement.h"
#include "pet/bubble/bubble_text_normalize.h"
#include "pet/bubble/pet_speech_bubble.h"

namespace pet::bubble {

namespace {

constexpr int MOVE_ANIMATION_MS = 260;
// The breath shape's lowest point sits this far above the anchor.
constexpr int BREATH_ANCHOR_GAP = 7;

QString rect_key(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

std::optional<QRect> PetSpeechBubble::available_geometry(const QRect& anchor) const {
    if (capture_compat_ && capture_host_) {
        const QRect host(capture_host_->mapToGlobal(QPoint(0, 0)), capture_host_->size());
        if (!host.isEmpty()) {
            return host;
        }
    }
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return std::nullopt;
    }
    return screen->availableGeometry();
}

void PetSpeechBubble::place(const QRect& anchor, bool animate) {
    const std::optional<QRect> area = available_geometry(anchor);
    if (!area) {
        return;
    }
    QRect rect = bubble_rect_for_anchor(anchor, size(), *area, preset_->placement);
    if (rect.height() > area->height()) {
        rect.moveTop(area->top());
    }
    if (breath_shape() && rect.bottom() < anchor.top()) {
        const double shape_bottom = breath_geometry_for(size()).surface.boundingRect().bottom();
        int top = round_even(anchor.top() - BREATH_ANCHOR_GAP - shape_bottom);
        top = std::min(std::max(top, area->top()), area->bottom() - rect.height() + 1);
        rect.moveTop(top);
    }
    last_anchor_ = anchor;
    QPoint target = rect.topLeft();
    if (capture_compat_ && capture_host_) {
        target = capture_host_->mapFromGlobal(target);
    }
    if (animate) {
        move_smooth(target);
    } else {
        if (move_animation_ != nullptr) {
            move_animation_->stop();
        }
        move(target);
    }
    last_placement_key_ = std::make_pair(anchor, size());
    update_surface_geometry(rect);
}

void PetSpeechBubble::move_smooth(const QPoint& target) {
    if (!isVisible()) {
        // A bubble never flies in from an old place when it first shows.
        if (move_animation_ != nullptr) {
            move_animation_->stop();
        }
        move(target);
        return;
    }
    if (pos() == target) {
        return;
    }
    if (move_animation_ == nullptr) {
        move_animation_ = new QPropertyAnimation(this, "pos", this);
        move_animation_->setDuration(MOVE_ANIMATION_MS);
        move_animation_->setEasingCurve(QEasingCurve::OutCubic);
    }
    move_animation_->stop();
    move_animation_->setStartValue(pos());
    move_animation_->setEndValue(target);
    move_animation_->start();
}

QString PetSpeechBubble::image_content_key() const {
    if (content_ != Content::Image || image_.isNull()) {
        return {};
    }
    return QString::number(image_.cacheKey()) + QLatin1Char('@') + rect_key(body_->geometry());
}

const BreathGeometry& PetSpeechBubble::breath_geometry_for(const QSize& size) {
    const QString key = preset_->id + QLatin1Char('|') + rect_key(QRect(QPoint(), size)) +
                        QLatin1Char('|') + image_content_key();
    if (key != breath_key_) {
        breath_key_ = key;
        const bool image = content_ == Content::Image && !image_.isNull();
        breath_ =
            build_breath_geometry(size, image ? std::optional<QSize>(image_.size()) : std::nullopt);
    }
    return breath_;
}

void PetSpeechBubble::update_surface_geometry(const QRect& global_rect) {
    if (breath_shape()) {
        const QString before = breath_key_;
        breath_geometry_for(global_rect.size());
        if (breath_key_ != before) {
            update();
        }
        return;
    }
    const TailSide side = standard_tail_side(global_rect, last_anchor_);
    const QPoint centre = last_anchor_.center() - global_rect.topLeft();
    const QSize local = global_rect.size();
    const int w = local.width();
    const int h = local.height();
    const int tx = std::min(std::max(centre.x(), 20), w - 20);
    const int ty = std::min(std::max(centre.y(), 18), h - 18);
    // The tail point moves only along one axis: the other coordinate of the
    // anchor centre does not change the outline.
    const bool horizontal_tail = side == TailSide::Down || side == TailSide::Up;
    const QString key = preset_->id + QLatin1Char('|') + rect_key(QRect(QPoint(), local)) +
                        QLatin1Char('|') + QString::number(int(side)) + QLatin1Char('|') +
                        QString::number(horizontal_tail ? tx : ty) + QLatin1Char('|') +
                        QString::number(preset_->radius) + QLatin1Char('|') + image_content_key();
    if (key == standard_key_) {
        return;
    }
    standard_key_ = key;
    standard_ = standard_surface(local, centre, side, preset_->radius);
    update();
}

void PetSpeechBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap* image = content_ == Content::Image && !image_.isNull() ? &image_ : nullptr;
    if (breath_shape()) {
        paint_breath_bubble(painter, *preset_, breath_geometry_for(size()), image);
        return;
    }
    if (standard_key_.isEmpty() || standard_.body.isEmpty()) {
        // Not placed yet (no screen): a tail pointing down at the middle.
        standard_ = standard_surface(size(), QPoint(width() / 2, height()), TailSide::Down,
                                     preset_->radius);
    }
    paint_standard_bubble(painter, *preset_, standard_.outline, image, QRectF(body_->geometry()));
}

}  // namespace pet::bubble
