// The one process-wide tick of the overlay. Each tick runs, in order: the
// press watchdog of every window, every screen host's simulation, the
// shell's extra controllers, every window's advance-and-repaint, then the
// post-advance hook (screen and pixel-ratio synchronisation). Between ticks
// the governor picks the interval: the display's refresh rate while
// anything moves, slower tiers when nothing does, and the slowest while
// nothing is visible or the session is locked. GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pet/overlay/overlay_seams.h"
#include "pet/overlay/tick_governor.h"
#include "pet/overlay/tick_metrics.h"
#include "pet/sprite/clip_bind_budget.h"

namespace pet::sprite {
class PetSprite;
}  // namespace pet::sprite

namespace pet::overlay {

// A stall of the GUI thread advances the world by at most this much (or
// two timer intervals, when those are longer).
inline constexpr double MAX_STEP_S = 0.05;

struct TickDriverOptions {
    // Monotonic seconds; also the governor's and the metrics' clock.
    TickClock clock = {};
    // Defaults to read_power_status.
    PowerProbe power_probe = {};
    // The highest refresh rate of all screens; defaults to the screens'.
    std::function<std::optional<double>()> refresh_rate = {};
    // Defaults to PET_TICK_METRICS.
    std::optional<bool> metrics_enabled = {};
};

class TickDriver : public QObject {
    Q_OBJECT

  public:
    explicit TickDriver(QObject* parent = nullptr, TickDriverOptions options = {});
    ~TickDriver() override;

    void attach(TickedWindow* window);
    // The last window leaving stops the timer.
    void detach(TickedWindow* window);
    // Windows still alive, in attach order.
    std::vector<TickedWindow*> windows() const { return windows_; }
    void add_extra_controller(TickExtraController* controller);
    void set_post_advance(std::function<void(double dt)> callback) {
        post_advance_ = std::move(callback);
    }
    // Ends a suspended state on user input, in place of set_suspended(false).
    void set_on_user_resume(std::function<void()> callback) {
        on_user_resume_ = std::move(callback);
    }

    void start();
    void stop();
    void on_tick();
    void tick_sim(double dt);
    void advance_overlays(double dt);

    // Motion or input: full speed within this call.
    void note_kinetic();
    // A frame arrived without motion.
    void note_frame();
    // A real press: ends a suspended state.
    void note_user_input();
    void note_sprite_count_changed();
    void note_sprite_visibility_changed();

    // Session locked or system suspended: clips paused, slowest tier.
    void set_suspended(bool on);
    bool suspended() const { return suspended_; }
    // Re-reads the refresh rate; applies only while running at full speed.
    void refresh_tick_interval();

    TickTier applied_tier() const { return applied_tier_; }
    bool applied_full_speed() const { return applied_full_speed_; }
    int timer_interval_ms() const { return timer_.interval(); }
    bool timer_active() const { return timer_.isActive(); }
    Qt::TimerType timer_type() const { return timer_.timerType(); }
    long long tick_count() const { return tick_count_; }
    bool suspended_for_empty() const { return suspended_for_empty_; }
    TickGovernor& governor() { return governor_; }
    // Refilled at the start of every simulation step; the behaviour of
    // every screen host draws from it.
    sprite::ClipBindBudget& bind_budget() { return bind_budget_; }
    TickMetrics* metrics() const { return metrics_.get(); }
    // The driver's monotonic clock, in seconds.
    double now() const { return clock_(); }

  private:
    void stop_ticking();
    // Whether the window is still attached: a step may close a window (a
    // screen hot-plug) while a loop over a copy of the list still runs.
    bool attached(const TickedWindow* window) const;
    std::vector<sprite::PetSprite*> all_sprites() const;
    bool any_sprite() const;
    bool any_motion() const;
    bool anything_visible() const;
    bool animating() const;
    int full_speed_interval_ms() const;
    bool runs_full_speed(TickTier tier);
    void sync_tier();
    void apply_tier(TickTier tier, const char* reason);
    void set_timer(int interval_ms, Qt::TimerType type);
    void restart_elapsed() { elapsed_start_ = clock_(); }
    // Runs `op` on each sprite, logging and skipping one that fails.
    void for_each_sprite_guarded(bool visible_only, const char* name,
                                 void (sprite::PetSprite::*op)());

    TickClock clock_;
    std::function<std::optional<double>()> refresh_rate_;
    std::vector<TickedWindow*> windows_;
    std::vector<TickExtraController*> extras_;
    std::function<void(double)> post_advance_;
    TickGovernor governor_;
    TickTier applied_tier_ = TickTier::Active;
    bool applied_full_speed_ = true;
    std::optional<double> last_frame_;
    std::optional<double> elapsed_start_;
    long long tick_count_ = 0;
    bool suspended_for_empty_ = false;
    bool suspended_ = false;
    std::unique_ptr<TickMetrics> metrics_;
    sprite::ClipBindBudget bind_budget_;
    QTimer timer_;
    std::function<void()> on_user_resume_;
};

}  // namespace pet::overlay
