// The product shell of the overlay topology: the composite windows with
// their screen hosts (one window over all screens, or one per screen), the
// pets mounted with a library each, the one tick driver and the one
// slingshot every window shares.
//
// Coordinates: hosts' bounds, standable rectangles and sprite positions are
// window-local (global logical minus the window's top-left). GUI thread
// only.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QString>

#include <cstdint>
#include <string_view>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/overlay/character_fallback.h"
#include "pet/overlay/compositor_gate.h"
#include "pet/overlay/fullscreen_cursor_watcher.h"
#include "pet/overlay/host_extras.h"
#include "pet/overlay/overlay_seams.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/screen_layout.h"
#include "pet/overlay/screen_ratio.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/golden_spin.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::platform {
class NativeWindowApi;
}  // namespace pet::platform

namespace pet::overlay {

class SessionWatcher;

using SpriteFactory = std::function<std::unique_ptr<motion::PetSprite>(
    media::ClipLibrary* library, const QPointF& pos, double scale)>;

struct LibraryOps {
    std::function<void(media::ClipLibrary&)> shutdown;
    std::function<void(media::ClipLibrary&)> stop_all_clips;
    std::function<void(media::ClipLibrary&)> cancel_provision;
    std::function<void(media::ClipLibrary&)> pause_warm;
    std::function<void(media::ClipLibrary&)> resume_warm;
};

// shutdown, stop_all_clips, … of the product's MovieLibrary; a library of
// another kind is left alone.
LibraryOps product_library_ops();

struct OverlayShellOptions {
    // Without one, the primary screen; one the application does not list is
    // the only screen the shell works with.
    QScreen* home_screen = nullptr;
    // The main configuration: "allow_cross_screen" (read once, here),
    // "character", "slingshot_enabled", "edge_probe_enabled",
    // "golden_spin_on_click", "golden_spin_direct".
    motion::SettingReader config;
    // The feature switch "cross_screen".
    bool cross_screen_feature = true;
    std::filesystem::path config_dir;
    // The remembered active set, in its order.
    std::vector<int> active_slots{0};
    // Why slot 0's own profile cannot be trusted, when it cannot.
    std::optional<QString> slot0_diagnosis;
    LibraryLoader load_library;
    // The character a slot's profile names; empty means the built-in one.
    std::function<std::string(int slot)> character_of;
    // Writes a slot's character back; by default into its profile file.
    std::function<CharacterWriter(int slot)> character_writer;
    // By default a PetSprite over the library.
    SpriteFactory sprite_factory;
    bool macos = false;
    // A notice over the pets: (text, duration ms) → whether it showed.
    std::function<bool(const QString& text, int duration_ms)> show_bubble;
    // What the shell asks of a library at quit, stop, lock and session end;
    // by default the product library's own operations.
    LibraryOps library_ops;
    // Monotonic seconds, for the runtime marker's rate and the timing of
    // edge peeks and golden spins.
    std::function<double()> monotonic;
    // The main configuration's instance id, in the runtime marker's name.
    std::string instance_id;
    // Installs the shell's own session watcher and quit handler (the
    // program does; tests drive the steps themselves).
    bool watch_session = false;
    // Runs before a host window is built for a screen; throwing refuses the
    // window, as a window system that cannot make one would.
    std::function<void(QScreen* screen)> before_host_window;
    // The native window layer (click-through, no-activate) every window
    // gets when shown; by default the desktop's own, none offscreen.
    platform::NativeWindowApi* native_windows = nullptr;
    // Whether a compositing manager runs; by default the desktop's answer.
    CompositorGate::Check compositor_check;
};

// Why a geometry save wrote nothing, or that it wrote.
enum class GeometrySave { Saved, NoSlot, NoToken, TemporaryGuest, NoGeometry, Refused };

class OverlayShell : public QObject {
    Q_OBJECT

  public:
    // Builds the hosts and mounts the remembered pets; slot 0's failure to
    // mount propagates, another slot's is logged and skipped.
    explicit OverlayShell(OverlayShellOptions options, QObject* parent = nullptr);
    ~OverlayShell() override;

    // Shows and starts every window once.
    void start();
    bool started() const { return started_; }

    TickDriver* driver() const { return driver_; }
    // The full-screen and cursor watcher; stopped by the quit step.
    FullscreenCursorWatcher* watcher() const { return watcher_.data(); }
    motion::SlingshotController& slingshot() { return slingshot_; }
    bool cross_screen_allowed() const { return cross_screen_allowed_; }
    bool multi_mode() const { return multi_mode_; }
    std::vector<QScreen*> screens() const;

    // --- hosts -----------------------------------------------------------
    std::vector<ScreenHost*> hosts() const;
    ScreenHost* main_host() const;
    // The host whose window holds the sprite, else the main host.
    ScreenHost* host_for_sprite(const motion::PetSprite* sprite) const;
    // The host whose window holds the sprite, else nothing.
    ScreenHost* host_of(const motion::PetSprite* sprite) const;
    // Nothing for a screen not in the list; the main host in single mode.
    ScreenHost* host_for_screen(const QScreen* screen) const;

    // The host's edge-peek and throw-egg worlds; nothing for an unknown host.
    HostExtras* extras_of(const ScreenHost* host) const;
    // The one golden spin every pet shares; one pet turns at a time.
    motion::GoldenSpinSpriteHost& golden_spin() { return golden_spin_; }
    // The window's click router for the spin: true when the click is used
    // up by a spin.
    bool route_click_golden_spin(motion::PetSprite& sprite);
    // Brings the pet of `slot` to the front when the process was started
    // for it: that pet and the windows shown, its window raised. False, and
    // nothing changed, when no pet is mounted in the slot.
    bool select_slot(int slot);

    // --- geometry ----------------------------------------------------------
    bool wants_multi_window() const;
    QRect desktop_bounds(const QScreen* home = nullptr) const;
    QRect host_window_rect(const QScreen* screen) const;
    std::vector<StandableRect> activity_rects(bool multi) const;
    std::vector<StandableRect> host_activity(const ScreenHost& host) const;
    QScreen* screen_at_global(const QPointF& point) const;
    QScreen* screen_of_sprite(const motion::PetSprite* sprite) const;
    // What a host's edge probe treats as the screen edges: in per-screen
    // mode all screens together, so the seam to a neighbour is no edge.
    QRect probe_bounds(const ScreenHost& host) const;
    // Every sprite's home screen from where it stands; each window then
    // feeds its sprites' pixel ratios. Runs after every tick's advance.
    void sync_sprite_screens();

    // --- pets --------------------------------------------------------------
    // Every mounted sprite with its slot, in mount order (slot 0 first).
    std::vector<motion::PetSprite*> all_sprites() const;
    std::optional<int> slot_of(const motion::PetSprite* sprite) const;
    media::ClipLibrary* library_of(const motion::PetSprite* sprite) const;
    // Whether the slot's character fell back to the built-in one.
    bool fell_back(int slot) const;
    // Why nothing could be mounted; empty while a pet is mounted.
    QString no_pets_reason() const;
    motion::PetSprite* main_sprite() const;
    motion::PetSprite* sprite_for_slot(int slot) const;
    // The slots of this run, ascending: what the active set is written from.
    std::vector<int> active_slots() const;
    std::optional<std::int64_t> generation_token(const motion::PetSprite* sprite) const;
    // The stored screen the pet waits for; empty when it stands on its own.
    QString awaiting_screen(const motion::PetSprite* sprite) const;

    // --- slots ---------------------------------------------------------------
    // The user's spawn: the smallest inactive slot, its profile restored or
    // seeded from slot 0. Shows its own failures; the slot, or nothing.
    std::optional<int> spawn_pet();
    // Closes one pet (the main pet when null); false for an unknown sprite.
    bool exit_pet(motion::PetSprite* sprite = nullptr);
    void clear_spawned_pets();
    // The one geometry writer of every pet, gated by its generation token.
    GeometrySave save_child_geometry(motion::PetSprite* sprite);
    void save_position();
    // After a screen was added: pets waiting for it take their stored ratios
    // there and save once.
    void settle_awaiting_screens();
    void save_spawned_positions();
    // One per-pet key into the pet's own profile (slot 0 included; the main
    // configuration file is never written here).
    bool persist_sprite_setting(motion::PetSprite* sprite, std::string_view key,
                                const json::Json& value);
    void sync_runtime_marker();
    void on_main_sprite_moved();
    void delete_runtime_marker();

    // --- shutdown --------------------------------------------------------
    // Teardown without quitting; a second call does nothing.
    void stop();
    bool stopped() const { return stopped_; }
    // The session-end step: every clip stops, positions saved, driver
    // stopped. Once per shell.
    void on_session_end();
    // The quit steps; a second call (the port and aboutToQuit both) does
    // nothing.
    void on_about_to_quit();
    void on_suspend_changed(bool active, const QString& reason);
    // Escape cancels a slingshot aim that no window's key handler would see.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // --- screens that come and go (screen_topology.cpp) ---------------------
    // Wired to the application's screen signals at construction.
    void handle_screen_added(QScreen* screen);
    void handle_screen_removed(QScreen* screen);
    void handle_primary_screen_changed(QScreen* screen);
    // Any screen's geometry signal; the arguments do not matter.
    void handle_geometry_changed() { sync_host_geometry(); }
    // Any screen's pixel-ratio signal.
    void feed_screen_dpr();
    // Puts one pet on a screen, at the same fraction of it unless a global
    // top-left is given; true when the pet was handed over (per-screen
    // windows) or moved (one window).
    bool move_sprite_to_screen(motion::PetSprite* sprite, QScreen* screen,
                               std::optional<QPointF> global_pos = std::nullopt);
    bool topology_needs_reconcile() const;
    // While a reconcile pass runs or the host set misses the wanted form,
    // every geometry save is refused: the ratios would be measured against
    // rectangles that are about to change.
    bool geometry_save_refused() const;
    // The screen name the pet's next geometry save writes, else empty.
    QString pending_screen_assignment(const motion::PetSprite* sprite) const;
    // The screen's available area in the host window's coordinates, as last
    // applied when the screen already reports a new size.
    QRect screen_rect_in_host(const QScreen* screen, const ScreenHost* host) const;
    // The available area of the screen the pet stands on, in its window.
    QRect screen_rect_of(const motion::PetSprite* sprite) const;

    // --- drag across screens (drag_handover.cpp) ---------------------------
    motion::PetSprite* drag_relaxed_sprite() const { return drag_relaxed_sprite_.data(); }
    // Gives a sprite to the window whose physical area holds its physical
    // body centre; false when it stays.
    bool place_sprite_in_physical_screen(motion::PetSprite* sprite, ScreenHost* host = nullptr,
                                         bool persist = false);
    bool hand_over_sprite(motion::PetSprite* sprite, ScreenHost* target,
                          std::optional<QPointF> global_pos = std::nullopt);
    void sync_drag_projection(motion::PetSprite* sprite = nullptr);
    // The sprite top-left that puts its body centre at (rx, ry) of `bounds`
    // (by default the screen the pet stands on).
    QPointF pos_from_ratios(double rx, double ry, const motion::PetSprite* sprite = nullptr,
                            std::optional<QRect> bounds = std::nullopt) const;
    // The gate every geometry save goes through; false when refused.
    bool save_sprite_geometry(motion::PetSprite& sprite);

  signals:
    // Nothing could be mounted; the tray and the recovery window show it.
    void no_pets(const QString& reason);

  private:
    struct Pet {
        int slot;
        std::unique_ptr<media::ClipLibrary> library;
        std::unique_ptr<motion::PetSprite> sprite;
        bool fell_back;
        // From the locked read the pet was built from; every geometry
        // write of this pet carries it, so a reset or a later occupant of
        // the slot refuses it.
        std::optional<std::int64_t> generation;
        std::string character;
        // The screen the next geometry save names; it dies with the pet, so
        // a later pet can never inherit it.
        std::optional<QString> pending_screen;
        QString awaiting_screen;
    };
    // The main pet's moves feed the runtime marker.
    class MarkerListener final : public PositionListener {
      public:
        explicit MarkerListener(OverlayShell& shell) : shell_(shell) {}
        void sprite_moved(motion::PetSprite& /*sprite*/) override { shell_.on_main_sprite_moved(); }

      private:
        OverlayShell& shell_;
    };

    std::vector<ScreenFacts> facts() const;
    std::optional<std::size_t> index_of(const QScreen* screen) const;
    ScreenHost& create_host(QScreen* screen);
    // The compositor check before every show, the visibility report and
    // the per-pixel click-through.
    void equip_native_window(OverlayWindow& window);
    // The collision listeners (squash, then peek and egg) and the host's
    // extras, in that order.
    void wire_host(ScreenHost& host);
    void build_slot(int slot);
    Pet* pet_of(const motion::PetSprite* sprite);
    const Pet* pet_of(const motion::PetSprite* sprite) const;
    QScreen* screen_by_name(const QString& name, QScreen* prefer = nullptr) const;
    QRect screen_rect_in(const ScreenHost& host, const QScreen* screen) const;
    void remove_pet(std::size_t index);
    bool persist_active_slots();
    void notify_spawn_failed(int slot, const QString& error);
    bool show_notice(const QString& text, int duration_ms);
    void announce_no_pets_if_empty();
    void run_exit_step(const char* label, const std::function<void()>& step);
    void for_each_library(const std::function<void(media::ClipLibrary&)>& op, const char* failure);
    void shutdown_library(media::ClipLibrary* library, const QString& label);
    void shutdown_libraries();
    void cancel_frameseq_provisions();
    void install_session_watcher();
    void stop_watcher();

    // Screen topology.
    struct RatioCapture {
        QPointer<motion::PetSprite> sprite;
        QPointer<QScreen> screen;
        QPointF ratio;
    };
    struct PlannedRatio {
        motion::PetSprite* sprite;
        QPointF ratio;
        QRect target;
    };
    void wire_screen_signals();
    void connect_host_screen(ScreenHost& host);
    void disconnect_host_screen(ScreenHost& host);
    void connect_every_host_screen();
    void sync_host_geometry();
    void refresh_tick_interval();
    void reconcile_hosts_for_dpi();
    bool run_topology_pass();
    void reconcile_hosts_locked(bool want_multi);
    void flush_deferred_geometry_save();
    std::vector<RatioCapture> capture_screen_ratios() const;
    void restore_screen_ratios(const std::vector<RatioCapture>& plan);
    QRect compute_screen_rect_in_host(const QScreen* screen, const ScreenHost& host) const;
    void remember_applied_screen_rect(QScreen* screen, ScreenHost* host = nullptr);
    ScreenHost* host_of_screen(const QScreen* screen) const;
    void remember_sprite_screen(motion::PetSprite& sprite, const QScreen* screen);
    QScreen* assigned_screen(const motion::PetSprite& sprite) const;
    // The slot profile's non-empty screen_name, read without creating it.
    QString stored_screen_name(int slot) const;
    // The main pet's runtime marker follows it on whichever window holds it
    // now: leaving a window drops the listeners it had there.
    void bind_position_listener(motion::PetSprite& sprite);
    ScreenHost& adopt_new_host(QScreen* screen, bool visible);
    void discard_partial_host(ScreenHost* host);
    void dismantle_host(ScreenHost* dead, QScreen* target_screen);
    void remove_host(ScreenHost* host);
    // Moves every sprite of `from`'s window to `to`'s at the same fraction
    // of the bounds; with `isolate` a failing sprite does not stop the rest.
    void move_sprites_across(ScreenHost& from, ScreenHost& to, bool isolate);
    void apply_geometry();
    std::vector<PlannedRatio> geometry_plan(const ScreenHost& host, bool multi) const;
    QScreen* fallback_screen(const QScreen* removed) const;
    void migrate_to_screen(QScreen* screen);
    void end_drag(ScreenHost* host = nullptr);
    bool any_host_visible() const;

    // Drag across screens.
    void on_drag_committed(motion::PetSprite& sprite);
    void hand_over_drag(motion::PetSprite& sprite, const QPoint& global);
    void on_grab_finished();
    void relax_drag_domain(motion::PetSprite& sprite);
    std::optional<QRectF> drag_domain_local(const ScreenHost& host) const;
    void clear_drag_projection();
    void restore_drag_domain();
    // One entry per host, in host order.
    std::vector<PhysicalWindow> physical_windows() const;
    QPointF sprite_pos_in(const motion::PetSprite& sprite, const ScreenHost& own,
                          const ScreenHost& other) const;

    OverlayShellOptions options_;
    QPointer<QScreen> initial_screen_;
    std::vector<QPointer<QScreen>> screen_list_;
    bool cross_screen_allowed_ = false;
    bool multi_mode_ = false;
    bool mixed_dpr_logged_ = false;
    bool started_ = false;
    bool stopped_ = false;
    bool session_end_done_ = false;
    bool quit_done_ = false;
    std::vector<int> remembered_active_;
    std::optional<double> last_marker_write_;
    std::unique_ptr<MarkerListener> marker_listener_;
    QPointer<SessionWatcher> session_watcher_;
    QPointer<CompositorGate> compositor_gate_;
    QPointer<FullscreenCursorWatcher> watcher_;
    QPointer<TickDriver> driver_;
    motion::SlingshotController slingshot_;
    motion::GoldenSpinSpriteHost golden_spin_;
    // Declared before the hosts, so destroyed after them: a host calls into
    // its extras until it is gone.
    std::map<const ScreenHost*, std::unique_ptr<HostExtras>> host_extras_;
    std::vector<std::unique_ptr<ShellOverlayWindow>> windows_;
    std::vector<std::unique_ptr<ScreenHost>> hosts_;
    std::vector<Pet> pets_;

    std::map<const ScreenHost*, std::vector<QMetaObject::Connection>> screen_subscriptions_;
    // Screen name -> (host, that screen's area in the host window), as last
    // applied: a pixel-ratio signal arrives after the screen already reports
    // its new size, while the pets still stand in the old coordinates.
    std::map<QString, std::pair<const ScreenHost*, QRect>> applied_screen_rects_;
    bool topology_txn_ = false;
    bool topology_recheck_ = false;
    QPointer<motion::PetSprite> geometry_save_after_txn_;
    QPointer<motion::PetSprite> drag_relaxed_sprite_;
};

// A copy of what the sprite shows: its rendered frame, else its clip's
// current image; nothing before the first frame.
std::optional<QPixmap> sprite_current_pixmap(const motion::PetSprite& sprite);
// The frame's opaque part scaled into a size × size square: frames are the
// whole canvas, and scaled uncropped the character is a few pixels.
QPixmap crop_icon_pixmap(const QPixmap& pixmap, int size);

}  // namespace pet::overlay
