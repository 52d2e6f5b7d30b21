#include "pet/overlay/tick_driver.h"

#include <QString>

#include <algorithm>
#include <exception>

#include "pet/base/logging.h"
#include "pet/base/perf_stats.h"
#include "pet/media/frame_timer.h"
#include "pet/overlay/tick_interval.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

using sprite::PetSprite;

namespace {

// Ticks and their work per tier, for the opt-in performance counters.
constexpr const char* TIER_TICK_STAT[] = {"tick.t0", "tick.t1", "tick.t2", "tick.t3"};

}  // namespace

TickDriver::TickDriver(QObject* parent, TickDriverOptions options)
    : QObject(parent),
      clock_(options.clock ? options.clock : TickClock(perfstats::clock)),
      refresh_rate_(options.refresh_rate
                        ? std::move(options.refresh_rate)
                        : std::function<std::optional<double>()>(highest_screen_refresh_rate)),
      governor_(clock_, std::move(options.power_probe)) {
    if (options.metrics_enabled.value_or(tick_metrics_enabled())) {
        metrics_ = std::make_unique<TickMetrics>(clock_);
    }
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(FULL_SPEED_MAX_MS);
    connect(&timer_, &QTimer::timeout, this, &TickDriver::on_tick);
}

TickDriver::~TickDriver() {
    media::end_frame_pulse();
}

void TickDriver::attach(TickedWindow* window) {
    if (!window) {
        return;
    }
    const auto found = std::find(windows_.begin(), windows_.end(), window);
    if (found != windows_.end()) {
        return;
    }
    windows_.emplace_back(window);
    refresh_tick_interval();
}

void TickDriver::detach(TickedWindow* window) {
    const auto found = std::find(windows_.begin(), windows_.end(), window);
    if (found == windows_.end()) {
        return;
    }
    windows_.erase(found);
    if (windows_.empty()) {
        suspended_for_empty_ = false;
        stop_ticking();
    } else {
        refresh_tick_interval();
    }
}

bool TickDriver::attached(const TickedWindow* window) const {
    return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

void TickDriver::add_extra_controller(TickExtraController* controller) {
    if (controller && std::find(extras_.begin(), extras_.end(), controller) == extras_.end()) {
        extras_.push_back(controller);
    }
}

void TickDriver::start() {
    restart_elapsed();
    governor_.notify_kinetic();
    sync_tier();
    if (!any_sprite()) {
        // A process without a pet costs no ticks.
        suspended_for_empty_ = true;
        stop_ticking();
        return;
    }
    suspended_for_empty_ = false;
    timer_.start();
}

void TickDriver::stop() {
    stop_ticking();
}

void TickDriver::stop_ticking() {
    timer_.stop();
    // Frame timers go back to their own timers at once rather than after
    // the pulse is missed.
    media::end_frame_pulse();
}

void TickDriver::on_tick() {
    // At full speed the clips' frames fall on the ticks: one wake-up and one
    // paint for every pet's frame instead of one per clip.
    if (applied_full_speed_ && applied_tier_ != TickTier::Occluded) {
        media::frame_pulse(timer_.interval());
    } else {
        media::end_frame_pulse();
    }
    if (applied_tier_ == TickTier::Occluded) {
        if (metrics_) {
            metrics_->skip_tick_baseline();
        }
        restart_elapsed();
        sync_tier();
        return;
    }
    if (metrics_) {
        const auto since = metrics_->note_tick_start();
        if (since && applied_full_speed_) {
            metrics_->note_interval(*since);
        }
    }
    const double interval_s = timer_.interval() / 1000.0;
    double dt = interval_s;
    const double now = clock_();
    if (tick_count_ > 0 && elapsed_start_) {
        dt = std::min(std::max(now - *elapsed_start_, 0.0), std::max(2.0 * interval_s, MAX_STEP_S));
    }
    elapsed_start_ = now;
    ++tick_count_;

    for (TickedWindow* window : windows()) {
        if (attached(window)) {
            window->check_stale_press();
        }
    }
    const double work_start = clock_();
    tick_sim(dt);
    advance_overlays(dt);
    if (perfstats::ENABLED.load(std::memory_order_relaxed)) {
        perfstats::time(TIER_TICK_STAT[static_cast<int>(applied_tier_)], clock_() - work_start);
    }
    if (metrics_) {
        metrics_->note_slow_tick((clock_() - work_start) * 1000.0, applied_tier_);
        metrics_->maybe_report(applied_tier_, timer_.interval());
    }
    sync_tier();
}

void TickDriver::tick_sim(double dt) {
    bind_budget_.refill();
    for (TickedWindow* window : windows()) {
        if (attached(window) && window->host()) {
            window->host()->tick(dt);
        }
    }
    if (extras_.empty()) {
        return;
    }
    const std::vector<PetSprite*> sprites = all_sprites();
    for (TickExtraController* extra : extras_) {
        extra->tick(sprites, dt);
    }
}

void TickDriver::advance_overlays(double dt) {
    for (TickedWindow* window : windows()) {
        if (attached(window)) {
            window->tick_advance(dt);
        }
    }
    if (post_advance_) {
        post_advance_(dt);
    }
}

void TickDriver::note_kinetic() {
    governor_.notify_kinetic();
    sync_tier();
}

void TickDriver::note_frame() {
    last_frame_ = clock_();
}

void TickDriver::note_user_input() {
    if (!suspended_) {
        return;
    }
    // A lost unlock notice ends with the user's first click on a pet.
    if (on_user_resume_) {
        on_user_resume_();
    } else {
        set_suspended(false);
    }
}

void TickDriver::note_sprite_count_changed() {
    if (any_sprite()) {
        if (suspended_for_empty_ && !windows().empty()) {
            suspended_for_empty_ = false;
            start();
        }
    } else if (timer_.isActive()) {
        suspended_for_empty_ = true;
        stop_ticking();
    }
}

void TickDriver::note_sprite_visibility_changed() {
    if (anything_visible()) {
        governor_.notify_kinetic();
    }
    sync_tier();
}

void TickDriver::set_suspended(bool on) {
    if (on == suspended_) {
        return;
    }
    suspended_ = on;
    if (on) {
        for_each_sprite_guarded(false, "pause_clip", &PetSprite::pause_clip);
        apply_tier(TickTier::Occluded, "suspended");
        return;
    }
    if (anything_visible()) {
        for_each_sprite_guarded(true, "resume_clip", &PetSprite::resume_clip);
    }
    note_kinetic();
}

void TickDriver::refresh_tick_interval() {
    if (applied_full_speed_) {
        set_timer(full_speed_interval_ms(), Qt::PreciseTimer);
    }
}

std::vector<PetSprite*> TickDriver::all_sprites() const {
    std::vector<PetSprite*> out;
    for (TickedWindow* window : windows()) {
        out.insert(out.end(), window->sprites().begin(), window->sprites().end());
    }
    return out;
}

bool TickDriver::any_sprite() const {
    const auto all = windows();
    return std::any_of(all.begin(), all.end(),
                       [](TickedWindow* window) { return !window->sprites().empty(); });
}

bool TickDriver::any_motion() const {
    for (TickedWindow* window : windows()) {
        for (PetSprite* sprite : window->sprites()) {
            if (!sprite->velocity().isNull() ||
                sprite->interaction_state() != motion::InteractionState::Normal) {
                return true;
            }
        }
    }
    return false;
}

bool TickDriver::anything_visible() const {
    const auto all = windows();
    if (!any_sprite()) {
        return std::any_of(all.begin(), all.end(),
                           [](TickedWindow* window) { return window->overlay_visible(); });
    }
    return std::any_of(all.begin(), all.end(), [](TickedWindow* window) {
        return window->overlay_visible() && window->holds_visible_sprite();
    });
}

bool TickDriver::animating() const {
    return last_frame_ && clock_() - *last_frame_ < ANIMATING_WINDOW_S;
}

int TickDriver::full_speed_interval_ms() const {
    return tick_interval_ms(refresh_rate_());
}

bool TickDriver::runs_full_speed(TickTier tier) {
    // Only T1 asks for the power state; the other tiers never read it.
    return tier == TickTier::Active || (tier == TickTier::IdleAnim && governor_.on_ac_power());
}

void TickDriver::sync_tier() {
    if (suspended_) {
        if (applied_tier_ != TickTier::Occluded) {
            apply_tier(TickTier::Occluded, "suspended");
        }
        return;
    }
    const bool motion = any_motion();
    const bool anim = animating();
    const bool visible = anything_visible();
    const bool tail = governor_.kinetic_tail();
    const TickTier tier = governor_.evaluate(motion, anim, visible);
    if (tier != applied_tier_) {
        const char* reason = motion     ? "motion"
                             : tail     ? "kinetic_tail"
                             : !visible ? "hidden"
                             : anim     ? "animating"
                                        : "quiet";
        apply_tier(tier, reason);
    } else if (tier == TickTier::IdleAnim && runs_full_speed(tier) != applied_full_speed_) {
        apply_tier(tier, "power");
    }
}

void TickDriver::apply_tier(TickTier tier, const char* reason) {
    const TickTier old_tier = applied_tier_;
    const bool old_full = applied_full_speed_;
    const bool full = runs_full_speed(tier);
    applied_tier_ = tier;
    applied_full_speed_ = full;
    if (full) {
        set_timer(full_speed_interval_ms(), Qt::PreciseTimer);
    } else {
        set_timer(tier_interval_ms(tier), Qt::CoarseTimer);
    }
    if (metrics_ && tier != old_tier) {
        log::info(QString("tick 档位 T%1→T%2 触发因=%3 interval=%4ms（%5）")
                      .arg(tier_number(old_tier))
                      .arg(tier_number(tier))
                      .arg(reason && *reason ? reason : "-")
                      .arg(timer_.interval())
                      .arg(full ? "满速" : "降载")
                      .toStdString());
    } else if (metrics_ && full != old_full) {
        log::info(QString("tick 电源切换：T%1 interval=%2ms 电源=%3（触发因=power）")
                      .arg(tier_number(tier))
                      .arg(timer_.interval())
                      .arg(full ? "AC" : "电池")
                      .toStdString());
    }
    // The first tick after a change must not count time from before it.
    restart_elapsed();
}

void TickDriver::set_timer(int interval_ms, Qt::TimerType type) {
    if (timer_.interval() == interval_ms && timer_.timerType() == type) {
        return;
    }
    const bool active = timer_.isActive();
    // The timer type only takes effect on a start.
    if (active) {
        timer_.stop();
    }
    timer_.setTimerType(type);
    timer_.setInterval(interval_ms);
    if (active) {
        timer_.start();
    }
}

void TickDriver::for_each_sprite_guarded(bool visible_only, const char* name,
                                         void (PetSprite::*op)()) {
    for (TickedWindow* window : windows()) {
        if (visible_only && !window->overlay_visible()) {
            continue;
        }
        const std::vector<PetSprite*> sprites = window->sprites();
        for (PetSprite* sprite : sprites) {
            if (visible_only && !sprite->visible()) {
                continue;
            }
            // The suspend is idempotent and gives no second chance: one
            // failing clip must not leave the others playing.
            try {
                (sprite->*op)();
            } catch (const std::exception&) {
                log::debug(
                    QString("tick: sprite.%1 失败（继续处理其余 sprite）").arg(name).toStdString());
            }
        }
    }
}

}  // namespace pet::overlay
