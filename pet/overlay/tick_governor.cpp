#include "pet/overlay/tick_governor.h"

#include <exception>

#include "pet/base/logging.h"
#include "pet/base/perf_stats.h"
#include "pet/overlay/power_status.h"

namespace pet::overlay {

namespace {

// Clock readings are differences of large doubles: 1000.8 - 1000.0 is a
// hair under 0.8, and a hold of exactly 800 ms must count as elapsed.
constexpr double CLOCK_SLACK_MS = 1e-6;

}  // namespace

int tier_interval_ms(TickTier tier) {
    switch (tier) {
        case TickTier::Active:
            return 0;
        case TickTier::IdleAnim:
            return 42;
        case TickTier::IdleStill:
            return 250;
        case TickTier::Occluded:
            return 1000;
    }
    return 0;
}

TickGovernor::TickGovernor(TickClock clock, PowerProbe power_probe)
    : clock_(clock ? std::move(clock) : TickClock(perfstats::clock)),
      power_probe_(power_probe ? std::move(power_probe)
                               : PowerProbe([] { return read_power_status(); })) {}

bool TickGovernor::kinetic_tail() const {
    return last_kinetic_ && (clock_() - *last_kinetic_) * 1000.0 < ACTIVE_HOLD_MS - CLOCK_SLACK_MS;
}

bool TickGovernor::on_ac_power() {
    const double now = clock_();
    if (!power_cached_ || !power_read_at_ ||
        (now - *power_read_at_) * 1000.0 >= POWER_CACHE_TTL_S * 1000.0 - CLOCK_SLACK_MS) {
        bool on_ac = true;
        try {
            on_ac = power_probe_();
        } catch (const std::exception&) {
            // A failed read must never drop the animation to 24 fps.
            log::debug("tick: 电源状态查询失败，按 AC 处理");
        } catch (...) {
            log::debug("tick: 电源状态查询失败，按 AC 处理");
        }
        power_cached_ = on_ac;
        power_read_at_ = now;
    }
    return *power_cached_;
}

void TickGovernor::notify_kinetic() {
    last_kinetic_ = clock_();
}

TickTier TickGovernor::evaluate(bool any_motion, bool animating, bool visible) {
    TickTier wanted = TickTier::IdleStill;
    if (any_motion || kinetic_tail()) {
        wanted = TickTier::Active;
    } else if (!visible) {
        wanted = TickTier::Occluded;
    } else if (animating) {
        wanted = TickTier::IdleAnim;
    }
    if (tier_number(wanted) <= tier_number(tier_)) {
        tier_ = wanted;
        downshift_since_.reset();
        return tier_;
    }
    const double now = clock_();
    if (!downshift_since_) {
        downshift_since_ = now;
    } else if ((now - *downshift_since_) * 1000.0 >= DOWNGRADE_HOLD_MS - CLOCK_SLACK_MS) {
        tier_ = wanted;
        downshift_since_.reset();
    }
    return tier_;
}

}  // namespace pet::overlay
