#include "pet/overlay/shell_overlay_window.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "pet/base/monotonic_clock.h"
#include "pet/menu/context_menu_pipeline.h"
#include "pet/menu/deferred_menu_commands.h"
#include "pet/overlay/file_feeding.h"
#include "pet/overlay/tick_driver.h"
#include "pet/platform/native_window_api.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::overlay {

namespace {

QPoint whole_pixels(const QPointF& point) {
    return {static_cast<int>(std::nearbyint(point.x())),
            static_cast<int>(std::nearbyint(point.y()))};
}

// Nothing where the window system cannot be asked: the window then keeps
// Qt's view of the buttons.
std::optional<Qt::MouseButtons> desktop_pointer_buttons() {
    auto* api = platform::desktop_native_window_api();
    return api ? api->pointer_buttons() : std::nullopt;
}

}  // namespace

// The shared slingshot as this window's aim visuals: only the window that
// owns the aim paints it.
class ShellOverlayWindow::Aim : public AimVisuals {
  public:
    Aim(sprite::SlingshotController& slingshot, const QObject& window)
        : slingshot_(slingshot), window_(window) {}
    sprite::PetSprite* aimed_sprite() const override { return slingshot_.sprite(); }
    void cancel_aim() override { slingshot_.cancel(false); }
    QRegion visual_region(const QRect& clip) const override {
        return slingshot_.paints_in(&window_) ? slingshot_.visual_region(clip) : QRegion();
    }
    void paint(QPainter& painter) override {
        if (slingshot_.paints_in(&window_)) {
            slingshot_.paint(painter);
        }
    }

  private:
    sprite::SlingshotController& slingshot_;
    const QObject& window_;
};

ShellOverlayWindow::ShellOverlayWindow(TickDriver* driver, QScreen* screen, QWidget* parent)
    : OverlayWindow(driver, screen, parent), button_probe_(desktop_pointer_buttons) {
    drag_committed_cb_ = [this](sprite::PetSprite& sprite) {
        if (edge_peek_) {
            edge_peek_->on_sprite_drag_started(sprite);
        }
    };
    // A sprite leaving the window takes its grab along; the grab must not
    // outlive the sprite it refers to.
    add_sprite_removed_listener(this, [this](sprite::PetSprite& sprite) {
        if (grab_sprite_ == &sprite && drop_grab() && grab_finished_cb_) {
            grab_finished_cb_();
        }
    });
    setAcceptDrops(true);
}

ShellOverlayWindow::~ShellOverlayWindow() {
    set_aim_visuals(nullptr);
}

void ShellOverlayWindow::set_slingshot(sprite::SlingshotController* slingshot) {
    set_aim_visuals(nullptr);
    slingshot_ = slingshot;
    aim_ = slingshot ? std::make_unique<Aim>(*slingshot, *this) : nullptr;
    set_aim_visuals(aim_.get());
}

bool ShellOverlayWindow::aiming() const {
    return slingshot_ && slingshot_->aiming();
}

bool ShellOverlayWindow::release_lost() {
    const bool qt_down = QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    const std::optional<Qt::MouseButtons> real = button_probe_ ? button_probe_() : std::nullopt;
    if (!real || real->testFlag(Qt::LeftButton)) {
        release_unseen_since_.reset();
        return !real && !qt_down;
    }
    if (!qt_down) {
        return true;
    }
    // Qt's state follows the events this application has read, and a
    // release taken by another client's grab leaves it at "down" for good:
    // the window system's answer wins. But a stalled GUI thread also lags
    // behind the server by its unread queue, the release included; ending
    // the grab at once would leave the pet where the last read move put it.
    const double now = monotonic_now();
    if (!release_unseen_since_) {
        release_unseen_since_ = now;
        return false;
    }
    return now - *release_unseen_since_ >= LOST_RELEASE_GRACE_S;
}

double ShellOverlayWindow::monotonic_now() const {
    if (TickDriver* tick = driver()) {
        return tick->now();
    }
    return pet::monotonic_seconds();
}

void ShellOverlayWindow::mousePressEvent(QMouseEvent* event) {
    press_pos_ = event->position();
    note_user_input();
    note_kinetic();
    if (event->button() != Qt::LeftButton) {
        const bool drag_qualified = grab_ && !click_only_;
        if (event->button() == Qt::RightButton && (aiming() || drag_qualified) &&
            !mouse_through() && consume_right_press(event->position())) {
            event->accept();
            return;
        }
        if (event->button() == Qt::RightButton) {
            // A flag left over from an earlier aim must not swallow this menu.
            context_menu_suppressed_ = false;
        }
        if (grab_) {
            finish_grab(event->position(), true);
        }
        event->ignore();
        return;
    }
    if (aiming()) {
        cancel_slingshot(false);
    }
    sprite::PetSprite* hit = sprite_at(event->position());
    if (!hit) {
        // A grab still held here lost its release; the watchdog clears the
        // anchor once the button is really up.
        const bool held = grab_sprite_ && grab_.has_value();
        grab_.reset();
        grab_sprite_ = nullptr;
        click_only_ = false;
        if (held && grab_finished_cb_) {
            grab_finished_cb_();
        }
        event->ignore();
        return;
    }
    grab_.reset();
    grab_sprite_ = hit;
    const QPoint global = whole_pixels(event->globalPosition());
    const bool blocked =
        lock_position_ || (shift_drag_required_ && !event->modifiers().testFlag(Qt::ShiftModifier));
    click_only_ = blocked;
    if (blocked) {
        grab_.emplace(*hit, QPointF(global), event->position(), true);
        event->accept();
        return;
    }
    press_anchor_ = global;
    if (auto* input = input_controller()) {
        input->set_drag_active(true);
    }
    grab_.emplace(*hit, QPointF(global), event->position(), false);
    event->accept();
}

void ShellOverlayWindow::mouseMoveEvent(QMouseEvent* event) {
    if (aiming()) {
        note_kinetic();
        slingshot_->update_pull(event->position());
        refresh_aim_visuals();
        event->accept();
        return;
    }
    if (!grab_ || !grab_sprite_ || click_only_) {
        event->ignore();
        return;
    }
    note_kinetic();
    const QPointer<sprite::PetSprite> sprite = grab_sprite_;
    const QPoint global = whole_pixels(event->globalPosition());
    if (grab_->committed() && handover_cb_) {
        handover_cb_(*sprite, global);
    }
    grab_->move(QPointF(global), sprite_space_pos(event->position()), [this, sprite, global] {
        if (sprite) {
            commit_drag(*sprite);
        }
        if (sprite && handover_cb_) {
            handover_cb_(*sprite, global);
        }
    });
    event->accept();
}

QPointF ShellOverlayWindow::sprite_space_pos(const QPointF& local) const {
    if (!window_of_sprite_ || !grab_sprite_) {
        return local;
    }
    const QWidget* holder = window_of_sprite_(*grab_sprite_);
    if (!holder || holder == this) {
        return local;
    }
    return local + QPointF(geometry().topLeft() - holder->geometry().topLeft());
}

void ShellOverlayWindow::commit_drag(sprite::PetSprite& sprite) {
    // The drag pose, the hanging animation and the peek's end start here,
    // never at the press: a plain click shows no drag pose.
    if (behavior_) {
        behavior_->on_drag_started(sprite);
    }
    if (drag_committed_cb_) {
        drag_committed_cb_(sprite);
    }
    sync_follow_now(&sprite);
}

void ShellOverlayWindow::mouseReleaseEvent(QMouseEvent* event) {
    note_kinetic();
    if (aiming()) {
        press_pos_.reset();
        if (event->button() == Qt::LeftButton) {
            fire_slingshot(event->position());
        }
        event->accept();
        return;
    }
    const QPointer<sprite::PetSprite> sprite = grab_sprite_;
    const bool held = grab_.has_value();
    const bool committed = held && grab_->committed();
    const bool click_only = click_only_;
    const std::optional<QPointF> press = std::exchange(press_pos_, std::nullopt);
    finish_grab(event->position(), true);
    if (!held) {
        event->ignore();
        return;
    }
    event->accept();
    if (!sprite || !press || !behavior_) {
        return;
    }
    const auto& held_here = sprites();
    if (std::find(held_here.begin(), held_here.end(), sprite.data()) == held_here.end()) {
        // Handed to another screen's window at the end of the grab: this
        // window's behaviour has already forgotten it.
        return;
    }
    const bool click =
        click_only ||
        (!committed && !sprite::passes_drag_threshold(*press, event->position(), sprite->scale()));
    if (click) {
        route_click(*sprite);
        return;
    }
    put_down_after_drag(*sprite);
}

void ShellOverlayWindow::put_down_after_drag(sprite::PetSprite& sprite) {
    const QPointer<sprite::PetSprite> guard = &sprite;
    if (edge_peek_) {
        edge_peek_->on_sprite_drag_released(sprite);
    }
    if (guard && behavior_) {
        behavior_->on_drag_released(sprite);
    }
}

void ShellOverlayWindow::route_click(sprite::PetSprite& sprite) {
    // Each step may end the pet (an exit reaction, a callback): the guard
    // keeps the later steps off a destroyed sprite.
    const QPointer<sprite::PetSprite> guard = &sprite;
    if (edge_peek_ && edge_peek_->on_sprite_clicked(sprite)) {
        return;
    }
    if (!guard || (click_route_spin_ && click_route_spin_(sprite)) || !guard) {
        return;
    }
    const bool reacted = behavior_->on_sprite_clicked(sprite);
    if (!guard) {
        return;
    }
    sprite.squash();
    if (click_feedback_) {
        click_feedback_();
    }
    if (guard && on_sprite_click_) {
        const std::string anim =
            reacted ? behavior_->anim_of(sprite).value_or(std::string()) : std::string();
        on_sprite_click_(sprite, anim);
    }
}

void ShellOverlayWindow::finish_grab(const QPointF& local, bool forward) {
    const QPointF sprite_local = sprite_space_pos(local);
    std::optional<sprite::SpriteGrab> grab = std::exchange(grab_, std::nullopt);
    const QPointer<sprite::PetSprite> sprite = std::exchange(grab_sprite_, nullptr);
    const bool committed = grab && grab->committed();
    press_anchor_.reset();
    click_only_ = false;
    if (auto* input = input_controller()) {
        input->set_drag_active(false);
    }
    if (forward && grab && sprite) {
        grab->release(QPointF(whole_pixels(mapToGlobal(local))), sprite_local);
    }
    if (sprite && committed) {
        sync_follow_now(sprite);
    }
    if (grab_finished_cb_) {
        grab_finished_cb_();
    }
}

void ShellOverlayWindow::end_grab() {
    if (grab_) {
        finish_grab(mapFromGlobal(QCursor::pos()), true);
    }
}

bool ShellOverlayWindow::drop_grab() {
    const bool held = grab_.has_value();
    grab_.reset();
    grab_sprite_ = nullptr;
    press_anchor_.reset();
    click_only_ = false;
    if (held) {
        if (auto* input = input_controller()) {
            input->set_drag_active(false);
        }
    }
    return held;
}

bool ShellOverlayWindow::consume_right_press(const QPointF& local) {
    if (!slingshot_ || !slingshot_->maybe_enter_on_right_press(grab_sprite_, local, this)) {
        return false;
    }
    // Qt sends the context-menu request after this press; it belongs to
    // the aim. And the next left release must not count as a click.
    context_menu_suppressed_ = true;
    press_pos_.reset();
    refresh_aim_visuals();
    return true;
}

bool ShellOverlayWindow::fire_slingshot(const QPointF& local) {
    const bool launched = slingshot_->fire(local);
    // The controller already released the sprite: forwarding the release
    // would replace the launch velocity with the drag's estimate.
    finish_grab(local, false);
    press_pos_.reset();
    refresh_aim_visuals();
    return launched;
}

bool ShellOverlayWindow::cancel_slingshot(bool resume_drag) {
    if (!slingshot_ || !slingshot_->cancel(resume_drag)) {
        return false;
    }
    press_pos_.reset();
    if (!resume_drag) {
        finish_grab(mapFromGlobal(QCursor::pos()), false);
    }
    refresh_aim_visuals();
    return true;
}

void ShellOverlayWindow::check_stale_press() {
    if (!grab_ && !press_anchor_) {
        release_unseen_since_.reset();
        return;
    }
    if (!release_lost()) {
        return;
    }
    release_unseen_since_.reset();
    if (aiming() && cancel_slingshot(false)) {
        return;
    }
    // A lost release ends a drag like a real one: without the put-down the
    // pet would keep its drag pose, lifted where the grab left it.
    const QPointer<sprite::PetSprite> sprite = grab_sprite_;
    const bool committed = drag_committed();
    press_pos_.reset();
    finish_grab(mapFromGlobal(QCursor::pos()), true);
    if (committed && sprite &&
        std::find(sprites().begin(), sprites().end(), sprite.data()) != sprites().end()) {
        put_down_after_drag(*sprite);
    }
}

void ShellOverlayWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && aiming()) {
        cancel_slingshot(false);
        event->accept();
        return;
    }
    OverlayWindow::keyPressEvent(event);
}

bool ShellOverlayWindow::menu_blocked() {
    // Clearing on the check suppresses exactly one menu.
    if (std::exchange(context_menu_suppressed_, false)) {
        return true;
    }
    return aiming();
}

bool ShellOverlayWindow::event(QEvent* event) {
    if (event->type() == QEvent::ContextMenu && menu_blocked()) {
        event->ignore();
        return true;
    }
    return OverlayWindow::event(event);
}

void ShellOverlayWindow::set_feeding(SpriteFeeding* feeding) {
    feeding_ = feeding;
    setAcceptDrops(feeding != nullptr);
}

void ShellOverlayWindow::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void ShellOverlayWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (feeding_) {
        feeding_->handle_drag(event);
    } else {
        event->ignore();
    }
}

void ShellOverlayWindow::dropEvent(QDropEvent* event) {
    if (feeding_) {
        feeding_->handle_drop(event);
    } else {
        event->ignore();
    }
}

void ShellOverlayWindow::contextMenuEvent(QContextMenuEvent* event) {
    note_user_input();
    note_kinetic();
    sprite::PetSprite* hit = sprite_at(QPointF(event->pos()));
    if (!hit) {
        event->ignore();
        return;
    }
    event->accept();
    ContextMenu built = menu_builder_ ? menu_builder_(*hit) : ContextMenu{};
    if (built.root == nullptr) {
        return;
    }
    if (menu_exec_) {
        menu_exec_(*built.root, event->globalPos());
    } else {
        built.root->exec(event->globalPos());
    }
    // The menu's own queue: what its entries deferred runs once it has
    // closed, from the window, never from the menu about to be released.
    std::vector<menu::MenuCommand> deferred = menu::take_deferred_menu_callbacks(built.root);
    menu::release_menu_tree(built.root);
    if (deferred.empty()) {
        return;
    }
    QTimer::singleShot(0, this,
                       [deferred = std::move(deferred), keep = std::move(built.keep_alive)] {
                           for (const menu::MenuCommand& command : deferred) {
                               command();
                           }
                       });
}

}  // namespace pet::overlay
