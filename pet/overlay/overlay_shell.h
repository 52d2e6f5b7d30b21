// The product shell of the overlay topology: the root that builds and wires
// its four owners (the screen topology with the composite windows, the pet
// roster, geometry persistence and the drag hand-over) around the one tick
// driver, the one slingshot and the one golden spin every window shares;
// it starts, stops and quits them in order.
//
// Coordinates: hosts' bounds, standable rectangles and sprite positions are
// window-local (global logical minus the window's top-left). GUI thread
// only.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pet/overlay/drag_handover.h"
#include "pet/overlay/file_feeding.h"
#include "pet/overlay/fullscreen_cursor_watcher.h"
#include "pet/overlay/geometry_persistence.h"
#include "pet/overlay/island_wall.h"
#include "pet/overlay/overlay_bubbles.h"
#include "pet/overlay/overlay_shell_options.h"
#include "pet/overlay/pet_roster.h"
#include "pet/overlay/pet_services.h"
#include "pet/overlay/screen_look.h"
#include "pet/overlay/screen_topology.h"
#include "pet/overlay/sprite_chains.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/golden_spin.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::overlay {

class PetSelfTalk;
class SelfTalkImageLoader;
class SessionWatcher;
class ShellOverlayWindow;

class OverlayShell : public QObject {
    Q_OBJECT

  public:
    // Builds the hosts and mounts the remembered pets; slot 0's failure to
    // mount propagates, another slot's is logged and skipped.
    explicit OverlayShell(OverlayShellOptions options, QObject* parent = nullptr);
    ~OverlayShell() override;

    ScreenTopology& topology() const { return *topology_; }
    PetRoster& roster() const { return *roster_; }
    GeometryPersistence& persistence() const { return *persistence_; }
    DragHandover& drag() const { return *drag_; }
    // The pets as speakers: their bubbles, the shell's pet host and alerts.
    OverlayBubbles& bubbles() const { return *bubbles_; }

    // What the pets reach outside the overlay (their commands, the vision
    // request, the reading of fed files); until given, nothing. Null gives
    // nothing again.
    void set_services(std::shared_ptr<PetServices> services);
    PetServices& services() const { return *services_; }
    // A notice over the pets: (text, duration ms) → whether it showed.
    bool show_notice(const QString& text, int duration_ms);

    // Shows and starts every window once.
    void start();
    bool started() const { return started_; }

    TickDriver* driver() const { return driver_; }
    // The full-screen and cursor watcher; stopped by the quit step.
    FullscreenCursorWatcher* watcher() const { return watcher_.data(); }
    motion::SlingshotController& slingshot() { return slingshot_; }
    // The one golden spin every pet shares; one pet turns at a time.
    motion::GoldenSpinSpriteHost& golden_spin() { return golden_spin_; }
    // The window's click router for the spin: true when the click is used
    // up by a spin.
    bool route_click_golden_spin(motion::PetSprite& sprite);
    // Brings the pet of `slot` to the front when the process was started
    // for it: that pet and the windows shown, its window raised. False, and
    // nothing changed, when no pet is mounted in the slot.
    bool select_slot(int slot);

    // --- click reactions and sounds (overlay_shell_reactions.cpp) ---------
    // After a click that no peek or spin used up: the pet's click sound,
    // then its reaction: its balance when "click_show_balance" is on, else
    // its click line when "click_show_self_talk" is.
    void on_sprite_click(motion::PetSprite& sprite, const std::string& click_name);
    // The pet's own configuration view (its MountedPet's settings); the
    // main configuration for a sprite of no pet.
    motion::SettingReader sprite_config(motion::PetSprite& sprite);
    // The first pet, main pet first, that a collision event names.
    motion::PetSprite* sound_sprite_for_event(const motion::CollisionEvent& event) const;
    SpriteSoundPlayer* sounds() const { return sounds_.get(); }
    // Loads the configured pack's sounds once per shell, so the first click
    // is heard without delay; nothing when both sound switches are off.
    void warm_sound_effects_once();
    // The pet (the main pet when null) looks at the screen and says what
    // it sees in its bubble.
    void look_at_screen(motion::PetSprite* sprite);
    ScreenLook* screen_look() const { return look_.get(); }
    // A line in the pet's own bubble, which follows it; nothing while its
    // bubbles are blocked (settings open, the pet in flight). True when it
    // showed.
    bool say_on_sprite(motion::PetSprite& sprite, const QString& text, int duration_ms,
                       const QString& subtitle = {});
    // A decoded picture in the pet's own bubble, under the same rules.
    bool show_image_on_sprite(motion::PetSprite& sprite, const QImage& image, int duration_ms,
                              double image_scale);
    // Singing while music plays, and the agent link's animations; both run
    // in every tick.
    MusicSinging& music_singing() const { return *music_; }
    LinkAnimations& link_animations() const { return *links_; }
    // The island becomes a wall in the window of its own screen, and
    // follows it across screens; nothing unbinds it. Idempotent.
    void attach_island(std::shared_ptr<IslandSurface> island);
    IslandWall& island_wall() const { return *island_; }
    // Stops every window's feeding, the look at the screen and the pets'
    // self-talk, joining their workers within their bounds; late results
    // are dropped.
    void shutdown_workers();

    // --- the pets as the menus and the tray act on them ------------------
    // (overlay_shell_pets.cpp)
    // One pet alone; hiding one never hides a window, and a pet shown while
    // the windows are hidden keeps its clip paused until they show.
    void set_sprite_visible(motion::PetSprite* sprite, bool visible);
    // Every window with all its pets; a pet hidden on its own stays hidden.
    void set_pet_visible(bool visible);
    void toggle_pet_visible();
    // Some window is visible.
    bool pets_visible() const;
    // Puts the pet (the main pet when null) at the default corner of the
    // screen it stands on.
    void go_default_corner(motion::PetSprite* sprite);
    // Gives one pet (the main pet when null) another character; see
    // PetRoster::switch_character.
    bool switch_character(motion::PetSprite* sprite, const std::string& character_id);
    // The one size rule, whichever way the size came: the pet takes the
    // scale when it differs, its feet stay where they stood and its bubble
    // is laid out again for the new size. False when the pet refused it.
    bool set_sprite_scale(motion::PetSprite& sprite, double scale);

    // --- settings (overlay_shell_capabilities.cpp) --------------------------
    // A configuration change made elsewhere reaches the windows and pets.
    void refresh_settings();
    // Every window, every screen's behaviour and collision world, every pet
    // and the watcher's switches, from the configuration.
    void apply_window_capabilities();
    // The window-level settings of one screen's window.
    void apply_host_window_caps(ScreenHost& host);
    // Sets or clears stay-on-top on every window that differs; true when a
    // window changed. Nothing is written to the configuration.
    bool set_on_top(bool on);
    // Re-reads the slot's profile and applies its per-pet settings to its
    // pet where it stands; false when the profile cannot be read. A slot
    // without a pet has nothing to apply (true): no pet is built for it.
    bool reapply_slot_profile(int slot);
    // The main configuration was reset: window-level settings and collision
    // values again; no pet profile or position is touched.
    void apply_settings_reset();
    // The user's switch or the automatic one while the cursor is hidden.
    bool effective_mouse_through() const { return user_mouse_through_ || auto_cursor_hidden_; }
    bool auto_cursor_hidden() const { return auto_cursor_hidden_; }
    // The watcher's cursor report (a test drives it directly).
    void on_cursor_visibility_changed(platform::CursorState state);
    // A window was shown or took real input: a hidden-cursor click-through
    // ends unless a pet is held.
    void converge_auto_cursor_hidden();
    // The watcher's full-screen verdict: every window hides and every clip
    // pauses while a full-screen program is in front; windows the user had
    // hidden stay hidden afterwards.
    void on_fullscreen_changed(bool hit);
    bool auto_hidden() const { return auto_hidden_; }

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

  signals:
    // A pet's own visibility or the windows' changed.
    void visibility_changed();
    // Nothing could be mounted; the tray and the recovery window show it.
    void no_pets(const QString& reason);
    // A notice for the user that no pet's bubble could show (no window is
    // on screen); whoever owns another surface shows it there.
    void notice_unseen(const QString& notice);

  private:
    // The shell's part of every new host: the compositor check before every
    // show, the visibility report, the per-pixel click-through, the shared
    // slingshot and spin, and the drag reports.
    void equip_host(ScreenHost& host);
    // Thrown or pushed pets change window after each tick's advance.
    void after_advance();
    // Some window is visible and the driver is not suspended.
    bool clips_playable() const;
    void run_exit_step(const char* label, const std::function<void()>& step);
    void install_session_watcher();
    void stop_watcher();
    void apply_effective_mouse_through();
    void sync_sprite_settings();
    void sync_collision_physics();
    void apply_sprite_settings_to(motion::PetSprite& sprite, const json::Json& profile);
    json::Json slot_profile(int slot, bool* ok = nullptr) const;
    bool cursor_transition_blocked() const;
    void on_press_ended();
    void build_reactions();
    void build_chains();
    motion::BehaviorController* behavior_of(motion::PetSprite& sprite) const;
    void equip_host_reactions(ScreenHost& host);
    void bind_feeding(ScreenHost& host);
    // The pet's own self-talk, speaking in its bubble (overlay_shell_self_talk.cpp).
    std::unique_ptr<PetSelfTalk> make_self_talk(MountedPet& pet);

    OverlayShellOptions options_;
    bool started_ = false;
    bool stopped_ = false;
    bool session_end_done_ = false;
    bool quit_done_ = false;
    bool user_mouse_through_ = false;
    bool auto_cursor_hidden_ = false;
    bool cursor_restore_pending_ = false;
    bool converge_pending_ = false;
    bool auto_hidden_ = false;
    bool sound_warmed_ = false;
    QPointer<SessionWatcher> session_watcher_;
    QPointer<CompositorGate> compositor_gate_;
    QPointer<FullscreenCursorWatcher> watcher_;
    QPointer<TickDriver> driver_;
    motion::SlingshotController slingshot_;
    motion::GoldenSpinSpriteHost golden_spin_;
    std::unique_ptr<ScreenTopology> topology_;
    std::unique_ptr<PetRoster> roster_;
    std::unique_ptr<GeometryPersistence> persistence_;
    std::unique_ptr<DragHandover> drag_;
    std::unique_ptr<OverlayBubbles> bubbles_;
    std::unique_ptr<SpriteSoundPlayer> sounds_;
    std::unique_ptr<ScreenLook> look_;
    std::unique_ptr<MusicSinging> music_;
    std::unique_ptr<LinkAnimations> links_;
    std::unique_ptr<IslandWall> island_;
    std::vector<std::pair<QPointer<ShellOverlayWindow>, std::unique_ptr<SpriteFeeding>>> feedings_;
    std::shared_ptr<PetServices> services_;
    // The one loader every pet's self-talk pictures are decoded by.
    std::shared_ptr<SelfTalkImageLoader> self_talk_images_;
};

// A copy of what the sprite shows: its rendered frame, else its clip's
// current image; nothing before the first frame.
std::optional<QPixmap> sprite_current_pixmap(const motion::PetSprite& sprite);
// The frame's opaque part scaled into a size × size square: frames are the
// whole canvas, and scaled uncropped the character is a few pixels.
QPixmap crop_icon_pixmap(const QPixmap& pixmap, int size);

}  // namespace pet::overlay
