// The screens and the composite windows over them: one window over all
// screens, or one per screen, each with its screen host and the host's
// extras; the subscriptions to every screen's signals, the screen areas as
// last applied, and the reconcile transaction that brings the windows back
// to the wanted form when screens come, go or change ratio. While that
// transaction is open, or the windows miss the wanted form, every geometry
// save is refused.
//
// Coordinates: hosts' bounds, standable rectangles and sprite positions are
// window-local (global logical minus the window's top-left). GUI thread
// only.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pet/overlay/host_extras.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/screen_layout.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/sprite/edge_peek_world.h"

namespace pet::sprite {
class PetSprite;
}  // namespace pet::sprite

namespace pet::overlay {

class TickDriver;

struct ScreenTopologyOptions {
    // Without one, the primary screen; one the application does not list is
    // the only screen the topology works with.
    QScreen* home_screen = nullptr;
    bool cross_screen_allowed = false;
    bool macos = false;
    // Runs before a host window is built for a screen; throwing refuses the
    // window, as a window system that cannot make one would.
    std::function<void(QScreen* screen)> before_host_window;
    // What each host's edge peek asks before it acts.
    sprite::ProbeEnabledReader edge_probe_enabled;
    // Monotonic seconds for the hosts' extras.
    std::function<double()> monotonic;
};

// What the topology asks of the pets and tells about them; the shell wires
// these to the roster, geometry persistence and the drag hand-over.
struct TopologyHooks {
    // Every mounted pet, in mount order.
    std::function<std::vector<sprite::PetSprite*>()> pets;
    // The screen the pet belongs to, else nothing.
    std::function<QScreen*(const sprite::PetSprite& sprite)> assigned_screen;
    // The pet was put on a screen on purpose: its next save names it.
    std::function<void(sprite::PetSprite& sprite, const QScreen* screen)> assign_screen;
    // The pet now lives in another window.
    std::function<void(sprite::PetSprite& sprite)> rehomed;
    // A host and its window were just made: the shell's own wiring.
    std::function<void(ScreenHost& host)> host_built;
    // A screen was added and the windows follow it.
    std::function<void()> screen_added;
    // The pet a drag holds when a reconcile pass begins.
    std::function<sprite::PetSprite*()> dragged_sprite;
    // That pet is still there after the pass: its refused save is owed.
    std::function<void(sprite::PetSprite& sprite)> save_after_pass;
    // Every pass of one reconcile has run.
    std::function<void()> passes_done;
    // A host and its collision world are about to go, then have gone.
    std::function<void(ScreenHost& host)> host_removing;
    std::function<void()> host_removed;
};

class ScreenTopology : public QObject {
    Q_OBJECT

  public:
    // Builds the first host (and one per further screen when per-screen
    // windows are wanted) and follows the application's screen signals.
    ScreenTopology(ScreenTopologyOptions options, TickDriver* driver, TopologyHooks hooks,
                   QObject* parent = nullptr);
    ~ScreenTopology() override;

    std::vector<QScreen*> screens() const;
    // More than one screen listed, gone ones included.
    bool several_screens() const { return screen_list_.size() >= 2; }
    QScreen* home_screen() const { return initial_screen_.data(); }
    bool cross_screen_allowed() const { return options_.cross_screen_allowed; }
    bool multi_mode() const { return multi_mode_; }

    // --- hosts -----------------------------------------------------------
    std::vector<ScreenHost*> hosts() const;
    ScreenHost* main_host() const;
    // The host whose window holds the sprite, else the main host.
    ScreenHost* host_for_sprite(const sprite::PetSprite* sprite) const;
    // The host whose window holds the sprite, else nothing.
    ScreenHost* host_of(const sprite::PetSprite* sprite) const;
    // Nothing for a screen not in the list; the main host in single mode.
    ScreenHost* host_for_screen(const QScreen* screen) const;
    // The host's edge-peek and throw-egg worlds; nothing for an unknown host.
    HostExtras* extras_of(const ScreenHost* host) const;
    std::vector<HostExtras*> all_extras() const;

    // --- geometry ----------------------------------------------------------
    bool wants_multi_window() const;
    QRect desktop_bounds(const QScreen* home = nullptr) const;
    QRect host_window_rect(const QScreen* screen) const;
    std::vector<StandableRect> activity_rects(bool multi) const;
    std::vector<StandableRect> host_activity(const ScreenHost& host) const;
    QScreen* screen_at_global(const QPointF& point) const;
    QScreen* screen_of_sprite(const sprite::PetSprite* sprite) const;
    QScreen* screen_by_name(const QString& name, QScreen* prefer = nullptr) const;
    // What a host's edge probe treats as the screen edges: in per-screen
    // mode all screens together, so the seam to a neighbour is no edge.
    QRect probe_bounds(const ScreenHost& host) const;
    // Every sprite's home screen from where it stands; each window then
    // feeds its sprites' pixel ratios. Runs after every tick's advance.
    void sync_sprite_screens();
    // The screen's available area in the host window now; the host's bounds
    // without a screen.
    QRect screen_rect_in(const ScreenHost& host, const QScreen* screen) const;
    // The screen's available area in the host window's coordinates, as last
    // applied when the screen already reports a new size.
    QRect screen_rect_in_host(const QScreen* screen, const ScreenHost* host) const;
    // The available area of the screen the pet stands on, in its window.
    QRect screen_rect_of(const sprite::PetSprite* sprite) const;
    // The sprite top-left that puts its body centre at (rx, ry) of `bounds`
    // (by default the screen the pet stands on; the first pet by default).
    QPointF pos_from_ratios(double rx, double ry, const sprite::PetSprite* sprite = nullptr,
                            std::optional<QRect> bounds = std::nullopt) const;

    // --- screens that come and go --------------------------------------------
    // Wired to the application's screen signals at construction.
    void handle_screen_added(QScreen* screen);
    void handle_screen_removed(QScreen* screen);
    void handle_primary_screen_changed(QScreen* screen);
    // Any screen's geometry signal; the arguments do not matter.
    void handle_geometry_changed() { sync_host_geometry(); }
    // Any screen's pixel-ratio signal.
    void feed_screen_dpr();
    bool topology_needs_reconcile() const;
    // While a reconcile pass runs or the host set misses the wanted form,
    // every geometry save is refused: the ratios would be measured against
    // rectangles that are about to change.
    bool geometry_save_refused() const;
    bool transaction_open() const { return topology_txn_; }

    // --- moving pets ---------------------------------------------------------
    // Puts one pet on a screen, at the same fraction of it unless a global
    // top-left is given; true when the pet was handed over (per-screen
    // windows) or moved (one window).
    bool move_sprite_to_screen(sprite::PetSprite* sprite, QScreen* screen,
                               std::optional<QPointF> global_pos = std::nullopt);
    bool hand_over_sprite(sprite::PetSprite* sprite, ScreenHost* target,
                          std::optional<QPointF> global_pos = std::nullopt);
    // The single window's home screen becomes `screen`.
    void migrate_to_screen(QScreen* screen);

  private:
    struct RatioCapture {
        QPointer<sprite::PetSprite> sprite;
        QPointer<QScreen> screen;
        QPointF ratio;
    };
    struct PlannedRatio {
        sprite::PetSprite* sprite;
        QPointF ratio;
        QRect target;
    };

    std::vector<ScreenFacts> facts() const;
    std::optional<std::size_t> index_of(const QScreen* screen) const;
    ScreenHost& create_host(QScreen* screen);
    // The collision listeners (squash, then peek and egg) and the host's
    // extras, in that order.
    void wire_host(ScreenHost& host);
    void wire_screen_signals();
    void connect_host_screen(ScreenHost& host);
    void disconnect_host_screen(ScreenHost& host);
    void connect_every_host_screen();
    void sync_host_geometry();
    void refresh_tick_interval();
    void reconcile_hosts_for_dpi();
    bool run_topology_pass();
    void reconcile_hosts_locked(bool want_multi);
    std::vector<RatioCapture> capture_screen_ratios() const;
    void restore_screen_ratios(const std::vector<RatioCapture>& plan);
    QRect compute_screen_rect_in_host(const QScreen* screen, const ScreenHost& host) const;
    void remember_applied_screen_rect(QScreen* screen, ScreenHost* host = nullptr);
    ScreenHost* host_of_screen(const QScreen* screen) const;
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
    void end_drag(ScreenHost* host = nullptr);
    bool any_host_visible() const;

    ScreenTopologyOptions options_;
    QPointer<TickDriver> driver_;
    TopologyHooks hooks_;
    QPointer<QScreen> initial_screen_;
    std::vector<QPointer<QScreen>> screen_list_;
    bool multi_mode_ = false;
    bool mixed_dpr_logged_ = false;
    // Declared before the hosts, so destroyed after them: a host calls into
    // its extras until it is gone.
    std::map<const ScreenHost*, std::unique_ptr<HostExtras>> host_extras_;
    std::vector<std::unique_ptr<ShellOverlayWindow>> windows_;
    std::vector<std::unique_ptr<ScreenHost>> hosts_;
    std::map<const ScreenHost*, std::vector<QMetaObject::Connection>> screen_subscriptions_;
    // Screen name -> (host, that screen's area in the host window), as last
    // applied: a pixel-ratio signal arrives after the screen already reports
    // its new size, while the pets still stand in the old coordinates.
    std::map<QString, std::pair<const ScreenHost*, QRect>> applied_screen_rects_;
    bool topology_txn_ = false;
    bool topology_recheck_ = false;
};

}  // namespace pet::overlay
