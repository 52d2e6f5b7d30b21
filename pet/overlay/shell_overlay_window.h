// The shell's composite window: pointer input on the pets it carries. A
// left press on a pet is a click candidate until the pointer moves past the
// drag threshold (DRAG_THRESHOLD × the pet's scale, Manhattan); the release
// is then a click (routed to the edge peek, the golden spin, the behaviour's
// click reaction) or the end of a drag (put down or thrown by the sprite).
// A right press during a drag aims the slingshot; any other non-left press
// ends the drag with a real release. A release that never arrives is made
// good by the stale-press watchdog.
//
// Positions: window-local for the sprite, the press anchor in whole global
// pixels for the threshold. GUI thread only.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pet/overlay/overlay_window.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/sprite_grab.h"

class QMenu;

namespace pet::sprite {
class BehaviorController;
class SlingshotController;
}  // namespace pet::sprite

namespace pet::overlay {

// How long the window system may report the left button up while this
// application has not yet read the release, before the release counts as
// lost.
inline constexpr double LOST_RELEASE_GRACE_S = 0.5;

class SpriteFeeding;

class ShellOverlayWindow : public OverlayWindow {
    Q_OBJECT

  public:
    // The buttons really held down, or nothing when the window system
    // cannot say.
    using ButtonProbe = std::function<std::optional<Qt::MouseButtons>()>;
    // A pet's context menu, built and not shown yet: its root, and what has
    // to live until the commands the menu deferred have run (its host).
    struct ContextMenu {
        QMenu* root = nullptr;
        std::shared_ptr<void> keep_alive;
    };
    // Builds the context menu of a right-clicked pet; a null root opens
    // nothing.
    using MenuBuilder = std::function<ContextMenu(sprite::PetSprite& sprite)>;
    // Shows the menu modally at a global point; QMenu::exec by default, a
    // test's answer instead of a modal loop.
    using MenuExec = std::function<void(QMenu& root, const QPoint& global)>;

    explicit ShellOverlayWindow(TickDriver* driver, QScreen* screen = nullptr,
                                QWidget* parent = nullptr);
    ~ShellOverlayWindow() override;

    // --- what the screen host and the shell set ------------------------------
    sprite::BehaviorController* behavior() const { return behavior_; }
    void set_behavior(sprite::BehaviorController* behavior) { behavior_ = behavior; }
    EdgePeekInput* edge_peek() const { return edge_peek_; }
    void set_edge_peek(EdgePeekInput* peek) { edge_peek_ = peek; }
    // The slingshot every window shares; also paints its aim here.
    void set_slingshot(sprite::SlingshotController* slingshot);
    sprite::SlingshotController* slingshot() const { return slingshot_; }
    void set_lock_position(bool on) { lock_position_ = on; }
    bool lock_position() const { return lock_position_; }
    void set_shift_drag_required(bool on) { shift_drag_required_ = on; }
    bool shift_drag_required() const { return shift_drag_required_; }
    void set_click_feedback(std::function<void()> feedback) {
        click_feedback_ = std::move(feedback);
    }
    // After a click reaction: the animation it played, else empty.
    void set_sprite_click_callback(
        std::function<void(sprite::PetSprite&, const std::string& anim)> callback) {
        on_sprite_click_ = std::move(callback);
    }
    // Files dropped on a pet feed it; without feeding drops are refused.
    void set_feeding(SpriteFeeding* feeding);
    SpriteFeeding* feeding() const { return feeding_; }
    // True when the golden spin took the click.
    void set_click_route_spin(std::function<bool(sprite::PetSprite&)> route) {
        click_route_spin_ = std::move(route);
    }
    // Replaces the default, which tells the edge peek that a drag started.
    void set_drag_committed_callback(std::function<void(sprite::PetSprite&)> callback) {
        drag_committed_cb_ = std::move(callback);
    }
    void set_grab_finished_callback(std::function<void()> callback) {
        grab_finished_cb_ = std::move(callback);
    }
    // The window that holds a sprite now: a drag may have handed the pet to
    // another screen's window while this one still gets the pointer.
    void set_window_of_sprite(std::function<QWidget*(sprite::PetSprite&)> lookup) {
        window_of_sprite_ = std::move(lookup);
    }
    // Every move of a committed drag, with the pointer's global position.
    void set_handover_callback(std::function<void(sprite::PetSprite&, const QPoint&)> callback) {
        handover_cb_ = std::move(callback);
    }
    void set_menu_builder(MenuBuilder builder) { menu_builder_ = std::move(builder); }
    void set_menu_exec(MenuExec exec) { menu_exec_ = std::move(exec); }
    void set_button_probe(ButtonProbe probe) { button_probe_ = std::move(probe); }

    // --- press state ---------------------------------------------------------
    sprite::PetSprite* grabbed_sprite() const { return grab_sprite_.data(); }
    // Set for a drag-capable press: the click-through keeps the window
    // opaque to clicks while it is.
    std::optional<QPoint> press_anchor() const { return press_anchor_; }
    bool drag_committed() const { return grab_ && grab_->committed(); }
    bool press_click_only() const { return click_only_; }

    void check_stale_press() override;
    bool press_held() const override { return press_anchor_.has_value(); }
    // A pet is pressed or dragged here: the pointer belongs to this window.
    bool holds_pointer() const { return press_held() || grab_sprite_; }
    // Ends a running grab where the pointer is now, with every end-of-grab
    // duty (a screen is going away under it); nothing without a grab.
    void end_grab();
    // True when an aim was really cancelled; without `resume_drag` the
    // grab ends too.
    bool cancel_slingshot(bool resume_drag);

  protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    class Aim;

    bool aiming() const;
    // The left button's release will not come: the window system says up
    // and, unless this application agrees, has said so for a grace period.
    bool release_lost();
    double monotonic_now() const;
    bool consume_right_press(const QPointF& local);
    bool fire_slingshot(const QPointF& local);
    void commit_drag(sprite::PetSprite& sprite);
    // Ends the grab; with `forward` the sprite gets its release at `local`.
    void finish_grab(const QPointF& local, bool forward);
    // Drops a grab whose release was lost without telling the sprite; true
    // when one was held.
    bool drop_grab();
    void route_click(sprite::PetSprite& sprite);
    // What the end of a committed drag does besides the sprite's release:
    // the peek and the behaviour put the pet down.
    void put_down_after_drag(sprite::PetSprite& sprite);
    bool menu_blocked();
    // `local` in the coordinates of the window that holds the grab.
    QPointF sprite_space_pos(const QPointF& local) const;

    sprite::BehaviorController* behavior_ = nullptr;
    SpriteFeeding* feeding_ = nullptr;
    EdgePeekInput* edge_peek_ = nullptr;
    sprite::SlingshotController* slingshot_ = nullptr;
    std::unique_ptr<Aim> aim_;
    bool lock_position_ = false;
    bool shift_drag_required_ = false;
    std::function<void()> click_feedback_;
    std::function<void(sprite::PetSprite&, const std::string&)> on_sprite_click_;
    std::function<bool(sprite::PetSprite&)> click_route_spin_;
    std::function<void(sprite::PetSprite&)> drag_committed_cb_;
    std::function<void()> grab_finished_cb_;
    std::function<QWidget*(sprite::PetSprite&)> window_of_sprite_;
    std::function<void(sprite::PetSprite&, const QPoint&)> handover_cb_;
    MenuBuilder menu_builder_;
    MenuExec menu_exec_;
    ButtonProbe button_probe_;

    // The grab refers to the sprite, which the pointer guards.
    std::optional<sprite::SpriteGrab> grab_;
    QPointer<sprite::PetSprite> grab_sprite_;
    std::optional<QPoint> press_anchor_;
    bool click_only_ = false;
    // Window-local position of the last press of any button, taken by the
    // release that decides click or drag.
    std::optional<QPointF> press_pos_;
    // Since when the window system has said "up" while Qt still says "down".
    std::optional<double> release_unseen_since_;
    bool context_menu_suppressed_ = false;
};

}  // namespace pet::overlay
