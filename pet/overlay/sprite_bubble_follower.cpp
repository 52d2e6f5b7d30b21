#include "pet/overlay/sprite_bubble_follower.h"

#include <QEvent>

#include <chrono>
#include <exception>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/overlay/overlay_window.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

void debug_failure(const char* what, const std::exception& error) {
    log::debug(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), error.what()).toStdString());
}

// Tells the follower when its window's top-left changed.
class OriginWatch final : public QObject {
  public:
    OriginWatch(QObject* parent, std::function<void()> moved)
        : QObject(parent), moved_(std::move(moved)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            moved_();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> moved_;
};

}  // namespace

QRect sprite_anchor_rect_global(const sprite::PetSprite& sprite, const QPoint& overlay_origin) {
    QRect body = sprite.body_rect();
    if (body.isEmpty()) {
        body = sprite.rect();
    }
    return body.translated(overlay_origin);
}

SpriteBubbleFollower::SpriteBubbleFollower(OverlayWindow* overlay, sprite::PetSprite* sprite,
                                           const QString& style_id,
                                           std::function<void(sprite::PetSprite&)> on_clicked,
                                           Clock clock)
    : overlay_(overlay),
      sprite_(sprite),
      on_clicked_(std::move(on_clicked)),
      clock_(clock ? std::move(clock) : Clock(pet::monotonic_seconds)) {
    if (overlay == nullptr || sprite == nullptr) {
        return;
    }
    origin_ = overlay->geometry().topLeft();
    try {
        auto* timer = new QTimer(overlay);
        timer->setSingleShot(true);
        timer->setInterval(FOLLOW_INTERVAL_MS);
        QObject::connect(timer, &QTimer::timeout, timer, [this] { flush_trailing(); });
        follow_timer_ = timer;
        bubble_ = std::make_unique<bubble::PetSpeechBubble>(
            nullptr,
            style_id.isEmpty() ? QString::fromLatin1(DEFAULT_SPRITE_BUBBLE_STYLE) : style_id);
        handle_ = std::make_unique<bubble::SpeechBubbleHandle>(bubble_.get());
        QObject::connect(bubble_.get(), &bubble::PetSpeechBubble::clicked, bubble_.get(), [this] {
            // A bubble with buttons handles its own clicks.
            if (bubble_ && !bubble_->interactive_active() && on_clicked_ && sprite_) {
                on_clicked_(*sprite_);
            }
        });
        overlay->add_position_listener(sprite, this);
        watch_origin(overlay);
    } catch (const std::exception& error) {
        debug_failure("overlay: 气泡跟随器建失败", error);
        handle_.reset();
        bubble_.reset();
    }
}

SpriteBubbleFollower::~SpriteBubbleFollower() {
    close();
}

QRect SpriteBubbleFollower::anchor() const {
    return sprite_ ? sprite_anchor_rect_global(*sprite_, origin_) : QRect();
}

bool SpriteBubbleFollower::bubble_visible() const {
    return bubble_ && bubble_->isVisible();
}

void SpriteBubbleFollower::place() {
    if (bubble_) {
        bubble_->reposition(anchor());
    }
}

void SpriteBubbleFollower::sprite_moved(sprite::PetSprite& /*sprite*/) {
    if (closed_ || !bubble_) {
        return;
    }
    const double now = clock_();
    if (!last_follow_ || now - *last_follow_ >= FOLLOW_INTERVAL_MS / 1000.0) {
        last_follow_ = now;
        follow_pending_ = false;
        place();
        return;
    }
    follow_pending_ = true;
    if (follow_timer_ && !follow_timer_->isActive()) {
        follow_timer_->start();
    }
}

void SpriteBubbleFollower::watch_origin(OverlayWindow* overlay) {
    // Deleted at once, never later: a late event must not reach a follower
    // that is gone.
    delete origin_watch_.data();
    origin_watch_ = nullptr;
    if (overlay == nullptr) {
        return;
    }
    auto* watch = new OriginWatch(overlay, [this] {
        if (overlay_) {
            set_origin(overlay_->geometry().topLeft());
        }
    });
    overlay->installEventFilter(watch);
    origin_watch_ = watch;
}

void SpriteBubbleFollower::flush_trailing() {
    if (closed_ || !follow_pending_ || !bubble_) {
        return;
    }
    follow_pending_ = false;
    last_follow_ = clock_();
    place();
}

void SpriteBubbleFollower::follow_now(sprite::PetSprite& /*sprite*/) {
    if (closed_) {
        return;
    }
    follow_pending_ = false;
    if (follow_timer_) {
        follow_timer_->stop();
    }
    // The throttle's clock is left alone: a keyframe never delays the next
    // real move.
    if (bubble_visible()) {
        place();
    }
}

void SpriteBubbleFollower::refresh_anchor() {
    if (!closed_ && bubble_visible()) {
        place();
    }
}

bool SpriteBubbleFollower::reflow() {
    if (closed_ || !bubble_visible() || sprite_ == nullptr) {
        return false;
    }
    try {
        bubble_->reflow(anchor(), sprite_->scale());
        return true;
    } catch (const std::exception& error) {
        debug_failure("overlay: 气泡按新缩放重排失败", error);
        return false;
    }
}

bool SpriteBubbleFollower::show(const QString& text, int duration_ms,
                                const FollowerShowOptions& options) {
    const QString body = text.trimmed();
    if (closed_ || body.isEmpty() || !bubble_ || sprite_ == nullptr) {
        return false;
    }
    try {
        bubble_->show_text(body, anchor(), duration_ms,
                           bubble::BubbleTextOptions{.pet_scale = sprite_->scale(),
                                                     .subtitle = options.subtitle,
                                                     .subtitle_rich = options.subtitle_rich,
                                                     .sticky = options.sticky,
                                                     .buttons = options.buttons,
                                                     .title_first = options.title_first,
                                                     .width_locked = options.width_locked});
        // A bubble that had buttons forgets its clicks when they go.
        if (options.buttons.empty()) {
            bubble_->set_interactive(wants_clicks_);
        }
        return true;
    } catch (const std::exception& error) {
        debug_failure("overlay: 气泡播放失败", error);
        return false;
    }
}

bool SpriteBubbleFollower::show_image(const QString& path, int duration_ms, double image_scale,
                                      const QImage& decoded) {
    if (closed_ || !bubble_ || sprite_ == nullptr) {
        return false;
    }
    try {
        const bool shown = bubble_->show_image(
            path, anchor(), duration_ms,
            bubble::BubbleImageOptions{
                .pet_scale = sprite_->scale(),
                .image_scale = image_scale,
                .pixmap = decoded.isNull() ? QPixmap() : QPixmap::fromImage(decoded)});
        if (shown) {
            bubble_->set_interactive(wants_clicks_);
        }
        return shown;
    } catch (const std::exception& error) {
        debug_failure("overlay: 气泡配图播放失败", error);
        return false;
    }
}

void SpriteBubbleFollower::set_interactive(bool on) {
    wants_clicks_ = on;
    if (!closed_ && bubble_) {
        bubble_->set_interactive(on);
    }
}

void SpriteBubbleFollower::hide() {
    if (!closed_ && bubble_) {
        bubble_->hide();
    }
}

void SpriteBubbleFollower::set_origin(const QPoint& origin) {
    if (closed_ || origin == origin_) {
        return;
    }
    origin_ = origin;
    follow_pending_ = false;
    if (follow_timer_) {
        follow_timer_->stop();
    }
    // The hide countdown runs on: only the place changes.
    if (bubble_visible()) {
        place();
    }
}

void SpriteBubbleFollower::rebind(OverlayWindow* overlay, std::optional<QPoint> origin) {
    if (closed_ || overlay == nullptr) {
        return;
    }
    if (overlay == overlay_) {
        set_origin(origin.value_or(overlay->geometry().topLeft()));
        return;
    }
    if (overlay_) {
        overlay_->remove_position_listener(sprite_, this);
    }
    if (follow_timer_) {
        follow_timer_->stop();
        // It must not live only as long as the old window.
        follow_timer_->setParent(overlay);
    }
    overlay_ = overlay;
    overlay->add_position_listener(sprite_, this);
    watch_origin(overlay);
    origin_ = origin.value_or(overlay->geometry().topLeft());
    follow_pending_ = false;
    if (bubble_visible()) {
        place();
    }
}

void SpriteBubbleFollower::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    follow_pending_ = false;
    if (overlay_) {
        overlay_->remove_position_listener(sprite_, this);
    }
    // Deleting the filter also takes it off the window.
    delete origin_watch_.data();
    origin_watch_ = nullptr;
    if (follow_timer_) {
        follow_timer_->stop();
        QObject::disconnect(follow_timer_.data(), nullptr, nullptr, nullptr);
        // A timer parented to a long-lived window would otherwise outlive
        // the follower.
        follow_timer_->deleteLater();
        follow_timer_ = nullptr;
    }
    handle_.reset();
    if (bubble_) {
        bubble_->dismiss();
        bubble_.reset();
    }
}

}  // namespace pet::overlay
