// The product shell of the overlay topology: the root that builds and wires
// its owners (the screen topology with the composite windows, the pet
// roster, geometry persistence, the drag hand-over, the alert carrier and
// the reactions) around the one tick driver, the one slingshot and the one
// golden spin every window shares; it starts, stops and quits them in
// order, and keeps what is the same for every window: their visibility,
// stay-on-top, click-through and the full-screen hide. What is done to one
// pet is that pet's own (MountedPet); the shell is the stage it acts on.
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

#include "pet/overlay/alert_carrier.h"
#include "pet/overlay/cursor_passthrough.h"
#include "pet/overlay/drag_handover.h"
#include "pet/overlay/fullscreen_cursor_watcher.h"
#include "pet/overlay/geometry_persistence.h"
#include "pet/overlay/island_wall.h"
#include "pet/overlay/overlay_shell_options.h"
#include "pet/overlay/pet_roster.h"
#include "pet/overlay/pet_services.h"
#include "pet/overlay/screen_topology.h"
#include "pet/overlay/sprite_chains.h"
#include "pet/overlay/sprite_reactions.h"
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
    // The one carrier of the current alert, the pet host the alert queue
    // presents on.
    AlertCarrier& alerts() const { return *alerts_; }
    // The pets' sounds, the look at the screen and the windows' feeding.
    SpriteReactions& reactions() const { return *reactions_; }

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
    sprite::SlingshotController& slingshot() { return slingshot_; }
    // The one golden spin every pet shares; one pet turns at a time.
    sprite::GoldenSpinSpriteHost& golden_spin() { return golden_spin_; }
    // The agent link's animations on the pet the shell speaks through.
    LinkAnimations& links() const { return *links_; }
    // Brings the pet of `slot` to the front when the process was started
    // for it: that pet and the windows shown, its window raised. False, and
    // nothing changed, when no pet is mounted in the slot.
    bool select_slot(int slot);

    // The island becomes a wall in the window of its own screen, and
    // follows it across screens; nothing unbinds it. Idempotent.
    void attach_island(std::shared_ptr<IslandSurface> island);
    // Every window's feeding offers its dropped paths to it; empty detaches.
    void set_file_interpret_offer(std::function<void(const QStringList&)> offer);

    // --- the quick chat (overlay_shell_quick_chat.cpp) ---------------------
    bool quick_chat_available() const;
    // A click on a pet's speech bubble, unless a sticky bubble or an alert
    // is up: those keep their own clicks.
    void on_bubble_clicked(sprite::PetSprite& sprite);
    // At the given pet, else the main pet; true when the bubble opened.
    bool open_quick_chat(sprite::PetSprite* sprite = nullptr);
    void open_full_chat();
    // Writes the quick chat's conversation; nothing without a bubble.
    void save_quick_chat();
    // The main pet changed character: the quick chat follows it.
    void sync_quick_chat_character(const std::string& character_id);
    // Closes the bubble and lets it go.
    void close_quick_chat();

    // --- the windows' visibility (overlay_shell_pets.cpp) ----------------
    // Every window with all its pets; a pet hidden on its own stays hidden.
    void set_pet_visible(bool visible);
    void toggle_pet_visible();
    // Some window is visible.
    bool pets_visible() const;
    // Some window holds the pointer: a pet is pressed or dragged.
    bool pointer_held() const;

    // --- settings (overlay_shell_capabilities.cpp) --------------------------
    // A configuration change made elsewhere reaches the windows and pets.
    void refresh_settings();
    // Sets or clears stay-on-top on every window that differs; true when a
    // window changed. Nothing is written to the configuration.
    bool set_on_top(bool on);
    // The main configuration was reset: window-level settings and collision
    // values again; no pet profile or position is touched.
    void apply_settings_reset();
    // Every window's click-through: the user's switch or the automatic one
    // while the cursor is hidden.
    CursorPassthrough& cursor_passthrough() const { return *cursor_; }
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
    // What the shell's pets reach of it (overlay_shell_stage.cpp).
    class Stage;

    // The shell's part of every new host: the compositor check before every
    // show, the visibility report, the per-pixel click-through, the shared
    // slingshot and spin, the drag reports and the reactions.
    void equip_host(ScreenHost& host);
    // Every window, every screen's behaviour and collision world, every pet
    // (its profile again) and the watcher's switches, from the
    // configuration.
    void apply_window_capabilities();
    // The window-level settings of one screen's window.
    void apply_host_window_caps(ScreenHost& host);
    void install_session_watcher();
    void build_chains();
    // The pet's own self-talk, speaking in its bubble, and the end of every
    // pet's (overlay_shell_self_talk.cpp).
    std::unique_ptr<PetSelfTalk> make_self_talk(MountedPet& pet);
    void stop_self_talk();

    OverlayShellOptions options_;
    bool started_ = false;
    bool stopped_ = false;
    bool session_end_done_ = false;
    bool quit_done_ = false;
    bool auto_hidden_ = false;
    QPointer<SessionWatcher> session_watcher_;
    QPointer<CompositorGate> compositor_gate_;
    QPointer<FullscreenCursorWatcher> watcher_;
    QPointer<TickDriver> driver_;
    sprite::SlingshotController slingshot_;
    sprite::GoldenSpinSpriteHost golden_spin_;
    std::unique_ptr<Stage> stage_;
    std::unique_ptr<CursorPassthrough> cursor_;
    std::unique_ptr<SpriteReactions> reactions_;
    std::unique_ptr<ScreenTopology> topology_;
    std::unique_ptr<PetRoster> roster_;
    std::unique_ptr<GeometryPersistence> persistence_;
    std::unique_ptr<DragHandover> drag_;
    std::unique_ptr<AlertCarrier> alerts_;
    std::unique_ptr<MusicSinging> music_;
    std::unique_ptr<LinkAnimations> links_;
    std::unique_ptr<IslandWall> island_;
    std::shared_ptr<PetServices> services_;
    // The one loader every pet's self-talk pictures are decoded by.
    std::shared_ptr<SelfTalkImageLoader> self_talk_images_;
    // Last, so that it goes first: its anchors point into the shell.
    std::unique_ptr<QuickChatBubblePort> quick_chat_;
};

// A copy of what the sprite shows: its rendered frame, else its clip's
// current image; nothing before the first frame.
std::optional<QPixmap> sprite_current_pixmap(const sprite::PetSprite& sprite);
// The frame's opaque part scaled into a size × size square: frames are the
// whole canvas, and scaled uncropped the character is a few pixels.
QPixmap crop_icon_pixmap(const QPixmap& pixmap, int size);

}  // namespace pet::overlay
