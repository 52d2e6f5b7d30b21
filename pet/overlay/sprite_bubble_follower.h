// One sprite's speech bubble, kept beside the sprite as it wanders, is
// thrown or dragged. A sprite never moves a window of its own, so the
// bubble follows the position reports of the composite window that holds
// it, at most FOLLOW_INTERVAL_MS apart with one trailing placement, so that
// it always ends on the sprite's final anchor. GUI thread only; nothing
// here throws: a bubble is decoration and never stops the main paths.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pet/bubble/host_bubble.h"
#include "pet/bubble/pet_speech_bubble.h"
#include "pet/overlay/overlay_seams.h"
#include "pet/overlay/overlay_window.h"

namespace pet::overlay {

// Moving a top-level window costs the window manager about 1.5 ms; one
// thirtieth of a second, truncated.
inline constexpr int FOLLOW_INTERVAL_MS = 33;
inline constexpr const char* DEFAULT_SPRITE_BUBBLE_STYLE = "classic_top";

// The sprite's body rectangle (the whole sprite without one) in global
// coordinates: bubbles never anchor to the transparent canvas margin.
QRect sprite_anchor_rect_global(const sprite::PetSprite& sprite, const QPoint& overlay_origin);

struct FollowerShowOptions {
    QString subtitle;
    bool subtitle_rich = false;
    bool sticky = false;
    std::vector<bubble::BubbleButton> buttons;
    bool title_first = false;
    bool width_locked = false;
};

class SpriteBubbleFollower final : public PositionListener {
  public:
    // Monotonic seconds; by default the steady clock.
    using Clock = std::function<double()>;

    SpriteBubbleFollower(OverlayWindow* overlay, sprite::PetSprite* sprite,
                         const QString& style_id = QString::fromLatin1(DEFAULT_SPRITE_BUBBLE_STYLE),
                         std::function<void(sprite::PetSprite&)> on_clicked = {}, Clock clock = {});
    ~SpriteBubbleFollower() override;
    SpriteBubbleFollower(const SpriteBubbleFollower&) = delete;
    SpriteBubbleFollower& operator=(const SpriteBubbleFollower&) = delete;

    // --- the window's position channel ---------------------------------------
    void sprite_moved(sprite::PetSprite& sprite) override;
    // Drag start and end: placed at once, without delaying the next move.
    void follow_now(sprite::PetSprite& sprite) override;

    QRect anchor() const;
    // False for a blank text, without bubble or after close.
    bool show(const QString& text, int duration_ms = bubble::PetSpeechBubble::DEFAULT_DURATION_MS,
              const FollowerShowOptions& options = {});
    // `decoded`, when given, is shown instead of reading `path`.
    bool show_image(const QString& path,
                    int duration_ms = bubble::PetSpeechBubble::DEFAULT_DURATION_MS,
                    double image_scale = 1.0, const QImage& decoded = {});
    void set_interactive(bool on);
    void hide();
    // After a body-box change.
    void refresh_anchor();
    // After a scale change; false when closed, hidden or without bubble.
    bool reflow();
    // The sprite now lives in another composite window.
    void rebind(OverlayWindow* overlay, std::optional<QPoint> origin = std::nullopt);
    // The window moved without resizing: its sprites report nothing.
    void set_origin(const QPoint& origin);
    // Idempotent; afterwards every operation is a no-op or false.
    void close();

    bool closed() const { return closed_; }
    sprite::PetSprite* sprite() const { return sprite_; }
    OverlayWindow* overlay() const { return overlay_.data(); }
    // Null without bubble or after close.
    bubble::PetSpeechBubble* bubble() const { return bubble_.get(); }
    bubble::HostBubble* handle() const { return handle_.get(); }
    bool bubble_visible() const;

  private:
    void place();
    void flush_trailing();
    void watch_origin(OverlayWindow* overlay);

    QPointer<OverlayWindow> overlay_;
    sprite::PetSprite* sprite_;
    std::function<void(sprite::PetSprite&)> on_clicked_;
    Clock clock_;
    QPoint origin_;
    std::unique_ptr<bubble::PetSpeechBubble> bubble_;
    std::unique_ptr<bubble::SpeechBubbleHandle> handle_;
    // Parented to the window, so it goes with it; deleted by close.
    QPointer<QTimer> follow_timer_;
    // A window moved or resized by a screen change reports no sprite move.
    QPointer<QObject> origin_watch_;
    std::optional<double> last_follow_;
    bool follow_pending_ = false;
    // Kept across bubbles with buttons, which take the clicks meanwhile.
    bool wants_clicks_ = false;
    bool closed_ = false;
};

}  // namespace pet::overlay
