// The one transparent window through which the pets of a screen (or of the
// whole desktop) reach it. The window never moves with a pet: pets are
// sprites kept in z-order, and a move repaints the sprite's old and new
// paint bounds. The window paints, hit-tests per pixel, keeps each sprite's
// pixel ratio in step with its screen and tells followers about moves; the
// simulation runs in the tick driver and the screen host before the window's
// advance step.
//
// Geometry is window-local logical pixels (global minus the window's
// top-left). GUI thread only.
#pragma once

#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pet/overlay/overlay_seams.h"
#include "pet/overlay/tick_driver.h"

namespace pet::sprite {
class PetSprite;
}  // namespace pet::sprite

namespace pet::overlay {

inline constexpr int OPACITY_MIN_PERCENT = 10;
inline constexpr int OPACITY_MAX_PERCENT = 100;

// A sprite owned by another window, drawn here at offset + scale × p.
struct Projection {
    QPointF offset;
    double scale = 1.0;
    QRect last_rect;
};

class OverlayWindow : public QWidget, public TickedWindow {
    Q_OBJECT

  public:
    // Without a screen, the primary screen. Attaches to the driver.
    explicit OverlayWindow(TickDriver* driver, QScreen* screen = nullptr,
                           QWidget* parent = nullptr);
    ~OverlayWindow() override;
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    QScreen* overlay_screen() const { return screen_.data(); }
    TickDriver* driver() const { return driver_.data(); }
    // Bottom first: the last is drawn on top and hit first.
    const std::vector<sprite::PetSprite*>& sprites() const override { return sprites_; }
    bool holds_visible_sprite() const override;

    // --- hooks the shell sets ------------------------------------------------
    // The window's rectangle in global logical coordinates; an empty answer
    // falls back to the screen's full geometry.
    void set_desktop_bounds(std::function<QRect()> provider);
    // The screen a sprite stands on, for its pixel ratio; nothing means
    // this window's screen.
    void set_screen_of_sprite(std::function<QScreen*(const sprite::PetSprite&)> resolver) {
        screen_of_sprite_ = std::move(resolver);
    }
    void set_shown_callback(std::function<void()> callback) { shown_cb_ = std::move(callback); }
    void set_user_input_callback(std::function<void()> callback) {
        user_input_cb_ = std::move(callback);
    }
    void set_through_changed(std::function<void(bool)> callback) {
        through_changed_ = std::move(callback);
    }
    // The process-wide visibility registry: true on show, false on hide.
    void set_visibility_callback(std::function<void(OverlayWindow&, bool shown)> callback) {
        visibility_cb_ = std::move(callback);
    }
    // Native window properties that every show must apply again, because
    // re-creating the native window loses them. Runs first in showEvent.
    void set_native_show_hook(std::function<void(OverlayWindow&)> hook) {
        native_show_hook_ = std::move(hook);
    }
    // Asked before every show; a false answer keeps the window hidden (a
    // translucent window without a compositing manager would be painted
    // black over the desktop).
    void set_show_gate(std::function<bool()> gate) { show_gate_ = std::move(gate); }
    // Builds the per-pixel click-through on the first show.
    void set_input_controller_factory(
        std::function<std::unique_ptr<WindowInputController>(OverlayWindow&)> factory) {
        input_factory_ = std::move(factory);
    }
    WindowInputController* input_controller() const { return input_controller_.get(); }
    TickHost* host() const override { return host_; }
    void set_host(TickHost* host) { host_ = host; }
    // The slingshot every window shares; nothing until the shell sets it.
    void set_aim_visuals(AimVisuals* aim) { aim_ = aim; }
    void refresh_aim_visuals();

    // --- sprites ---------------------------------------------------------------
    // On top of the z-order; nothing when already present.
    void add_sprite(sprite::PetSprite* sprite);
    // With release_clip false the clip keeps playing (a move to another
    // window); otherwise the sprite is closed.
    void remove_sprite(sprite::PetSprite* sprite, bool release_clip = true);
    // Called with every removed sprite, in registration order; `key` makes a
    // second registration of the same listener a no-op.
    void add_sprite_removed_listener(const void* key,
                                     std::function<void(sprite::PetSprite&)> callback);

    // --- hit test --------------------------------------------------------------
    // The topmost visible sprite whose pixel under the point is at least
    // ALPHA_HIT_THRESHOLD opaque; transparent pixels let the walk go on to
    // the sprites below.
    sprite::PetSprite* sprite_at(const QPointF& local) const;
    // What the click-through controller asks every few milliseconds.
    bool is_transparent_at(const QPointF& local);
    // The press watchdog of the input layer; nothing here.
    void check_stale_press() override {}
    // A drag-capable press is in progress: the click-through keeps the
    // window taking input until it ends.
    virtual bool press_held() const { return false; }

    // --- tick ------------------------------------------------------------------
    // Advances every sprite and repaints what changed, in one update.
    void tick_advance(double dt) override;
    // Attaches to the driver and starts it.
    void start();
    void refresh_tick_interval();
    void note_kinetic();
    void note_user_input();

    // --- position listeners ---------------------------------------------------
    void add_position_listener(sprite::PetSprite* sprite, PositionListener* listener);
    void remove_position_listener(sprite::PetSprite* sprite, PositionListener* listener);
    void sync_follow_now(sprite::PetSprite* sprite);

    // --- window state ----------------------------------------------------------
    // Percent clamped to 10..100; written only when it changes by 0.005 or more.
    void apply_opacity(int percent);
    std::optional<double> applied_opacity() const { return applied_opacity_; }
    bool mouse_through() const { return mouse_through_; }
    // The user's switch; the shell recomputes the effective value.
    void set_mouse_through(bool on);
    // The effective value the shell writes back.
    void set_effective_mouse_through(bool on);
    // Shown and not being torn down.
    bool overlay_visible() const override;

    // --- projections (one window per screen) -----------------------------------
    void set_projection(sprite::PetSprite* sprite, const QPointF& offset, double scale = 1.0);
    bool clear_projection(sprite::PetSprite* sprite);
    // Null without a projection.
    QRect projection_rect(sprite::PetSprite* sprite) const;

    // --- pixel ratio ---------------------------------------------------------
    // Repaints the whole window only when some sprite's ratio changed;
    // returns whether one did.
    bool feed_dpr();

    // The rule for the window's rectangle: the provider, else the screen.
    QRect window_rect() const;

    void setVisible(bool visible) override;

  protected:
    // Every repaint the window asks for goes through here.
    virtual void request_repaint(const QRegion& region);
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    struct RemovedListener {
        const void* key;
        std::function<void(sprite::PetSprite&)> callback;
    };

    void install_hooks(sprite::PetSprite* sprite);
    void on_sprite_dirty(const QRect& old_bounds, const QRect& new_bounds);
    void on_sprite_destroyed(QObject* object);
    bool feed_sprite_dpr(sprite::PetSprite* sprite);
    void repaint_all();
    void arm_screen_watch();
    void disconnect_screen_watch();
    void on_screen_changed(QScreen* screen);
    void on_dpi_changed();
    void on_geometry_changed();
    void apply_window_rect();

    QPointer<QScreen> screen_;
    QPointer<TickDriver> driver_;
    std::function<QRect()> desktop_bounds_;
    std::function<QScreen*(const sprite::PetSprite&)> screen_of_sprite_;
    std::function<void()> shown_cb_;
    std::function<void()> user_input_cb_;
    std::function<void(bool)> through_changed_;
    std::function<void(OverlayWindow&, bool)> visibility_cb_;
    std::function<void(OverlayWindow&)> native_show_hook_;
    std::function<bool()> show_gate_;
    std::function<std::unique_ptr<WindowInputController>(OverlayWindow&)> input_factory_;

    std::vector<sprite::PetSprite*> sprites_;
    // Keyed by the QObject base, converted while the sprite was alive: the
    // destroyed signal arrives when only that base is left.
    struct DestroyedWatch {
        sprite::PetSprite* sprite;
        QMetaObject::Connection connection;
    };
    std::map<const QObject*, DestroyedWatch> destroyed_watch_;
    std::map<sprite::PetSprite*, std::vector<PositionListener*>> position_listeners_;
    std::vector<RemovedListener> removed_listeners_;
    std::map<sprite::PetSprite*, std::pair<QPointer<sprite::PetSprite>, Projection>> projections_;

    TickHost* host_ = nullptr;
    AimVisuals* aim_ = nullptr;
    QRegion aim_region_;
    bool mouse_through_ = false;
    std::optional<double> applied_opacity_;
    std::unique_ptr<WindowInputController> input_controller_;

    // Set while tick_advance runs: reports then join the tick's one update.
    std::optional<QRegion> tick_region_;
    // Motion reported during the advance step, told to the driver once.
    bool tick_kinetic_ = false;
    // Set when teardown has begun: late callbacks must not touch the window.
    bool gone_ = false;

    QPointer<QWindow> watched_handle_;
    QPointer<QScreen> watched_screen_;
    QMetaObject::Connection handle_connection_;
    std::vector<QMetaObject::Connection> screen_connections_;
};

}  // namespace pet::overlay
