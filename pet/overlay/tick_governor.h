// Chooses how often the overlay tick runs. Any motion or input takes the
// fastest tier in the same call; a slower tier applies only after it has
// been wanted for DOWNGRADE_HOLD_MS, so collision after-effects and the ends
// of animations do not make the tick flicker between tiers.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace pet::overlay {

enum class TickTier {
    Active = 0,    // something moves: the refresh-rate interval
    IdleAnim = 1,  // still but animating: 42 ms on battery, full speed on mains
    IdleStill = 2,
    Occluded = 3,  // nothing visible, or session locked / system suspended
};
inline constexpr TickTier TIER_ACTIVE = TickTier::Active;
inline constexpr TickTier TIER_IDLE_ANIM = TickTier::IdleAnim;
inline constexpr TickTier TIER_IDLE_STILL = TickTier::IdleStill;
inline constexpr TickTier TIER_OCCLUDED = TickTier::Occluded;

inline int tier_number(TickTier tier) {
    return static_cast<int>(tier);
}
// The reduced-speed interval of T1..T3; 0 for T0, which follows the display.
int tier_interval_ms(TickTier tier);

inline constexpr double ACTIVE_HOLD_MS = 400.0;
inline constexpr double DOWNGRADE_HOLD_MS = 800.0;
inline constexpr double ANIMATING_WINDOW_S = 0.5;
inline constexpr double POWER_CACHE_TTL_S = 5.0;

// Monotonic seconds; pet::perfstats::clock by default.
using TickClock = std::function<double()>;
// True on mains power; may throw, which counts as mains.
using PowerProbe = std::function<bool()>;

class TickGovernor {
  public:
    // Defaults: the monotonic clock and read_power_status.
    explicit TickGovernor(TickClock clock = {}, PowerProbe power_probe = {});

    TickTier tier() const { return tier_; }
    // A kinetic notice less than ACTIVE_HOLD_MS ago.
    bool kinetic_tail() const;
    // Cached for POWER_CACHE_TTL_S; the probe runs only when asked.
    bool on_ac_power();
    void notify_kinetic();
    TickTier evaluate(bool any_motion, bool animating, bool visible);

  private:
    TickClock clock_;
    PowerProbe power_probe_;
    TickTier tier_ = TickTier::Active;
    std::optional<double> last_kinetic_;
    std::optional<double> downshift_since_;
    std::optional<bool> power_cached_;
    std::optional<double> power_read_at_;
};

}  // namespace pet::overlay
