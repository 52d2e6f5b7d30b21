// Slingshot aiming in the overlay topology: a right press while the left
// button holds a pet keeps the pet where it is (the anchor), cursor moves
// pull a band away from it, and letting go of the left button launches the
// pet opposite to the pull into the ordinary throw flight. Escape, a second
// right press and the loss of the left button cancel.
//
// One aim at a time, shared by every overlay window of the shell. The
// controller has no timer of its own: it runs inside the windows' event
// handlers, paint and tick, in the windows' local logical coordinates, and
// converts nothing. While aiming the sprite is in Drag, so the behaviour
// controller, the flight physics and the collision world leave it alone;
// nothing here moves it until the aim ends, which puts it back at the
// anchor. GUI thread only.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <functional>
#include <optional>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/base/setting_reader.h"
#include "pet/motion/slingshot.h"
#include "pet/sprite/pet_sprite.h"

class QPainter;

namespace pet::sprite {

// Whether the slingshot is switched on; the shell reads its setting.
using EnabledSwitch = std::function<bool()>;

class SlingshotController {
  public:
    // `scale` stands in for a sprite whose own scale is unusable. Without
    // a switch the slingshot is on.
    explicit SlingshotController(EnabledSwitch enabled = {}, double scale = 1.0);
    SlingshotController(const SlingshotController&) = delete;
    SlingshotController& operator=(const SlingshotController&) = delete;

    // Asks the switch on every call, so that the settings window's switch
    // applies at the next press.
    bool enabled() const;

    bool aiming() const { return !sprite_.isNull(); }
    PetSprite* sprite() const { return sprite_.data(); }
    // The window that received the entering press: only it paints the aim
    // and finishes the grab on Escape.
    QObject* owner() const { return owner_.data(); }
    // Whether `window` paints the aim: it owns it, or the aim has no owner.
    bool paints_in(const QObject* window) const;

    // A right press during a left-button grab that may drag `grab_sprite`.
    // True when the press was consumed: it started an aim, or (before the
    // configuration is read, so a switch-off cannot trap an aim) it ended
    // the running one and resumed the drag.
    bool maybe_enter_on_right_press(PetSprite* grab_sprite,
                                    const std::optional<QPointF>& cursor = std::nullopt,
                                    QObject* owner = nullptr);
    // A cursor move while aiming; never moves the sprite.
    void update_pull(const QPointF& cursor);
    // The left release: true when the pet was launched; false when not
    // aiming or when the pull was too short (the pet is then put back as by
    // cancel()).
    bool fire(const std::optional<QPointF>& cursor = std::nullopt);
    // Puts the pet back at the anchor: dragged again from the current cursor
    // with `resume_drag`, else dropped in Normal and snapped into a screen.
    // False when nothing was aimed.
    bool cancel(bool resume_drag = false);

    // The pull's length, never more than the longest pull at the time it
    // was made.
    double pull_length() const;
    // The pull's share of the longest pull at the current scale, 0..1.
    double progress() const;
    // The launch speed of the current pull in px/s; 0 while not aiming or
    // below the shortest launching pull.
    double speed() const;

    // The pixels the aim visuals may touch, cut to `clip`; empty while not
    // aiming. Windows repaint its union with the previous one.
    QRegion visual_region(const std::optional<QRect>& clip = std::nullopt) const;
    // Draws the band and the arc preview; false (nothing drawn) while not
    // aiming.
    bool paint(QPainter& painter) const;

  private:
    double scale() const;
    double max_pull() const;
    double min_launch() const;
    double speed_cap() const;
    QPointF resolve_cursor(const std::optional<QPointF>& cursor) const;
    const motion::AimGeometry& geometry() const;
    // Forgets everything of the aim; returns the sprite that was aimed.
    PetSprite* end_aim();

    EnabledSwitch enabled_;
    double default_scale_;
    QPointer<PetSprite> sprite_;
    QPointer<QObject> owner_;
    QPointF anchor_;
    QPointF anchor_cursor_;
    QPointF cursor_;
    QPointF pull_;

    // Computed once per pull and reused by every paint and region query;
    // stale when the pet's size or body box changed since.
    struct CachedGeometry {
        double scale = 0.0;
        QRect character;
        motion::AimGeometry geometry;
    };
    mutable std::optional<CachedGeometry> cache_;
};

}  // namespace pet::sprite
