// Makes the pets of one screen host collide with each other and with static
// members such as the dynamic island. Each tick snapshots the sprites into
// collision members, adds the static members, finds contacts by overlap and
// by sweeping each chain from the previous solved tick, solves all pairs and
// writes back positions, velocities and the flight state of a pet that a
// real hit knocks away. It never integrates motion and ignores dt: sweeping
// compares two snapshots. GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pet/motion/collision_types.h"
#include "pet/motion/physics.h"

namespace pet::sprite {

class PetSprite;

// Height cap of a capsule chain: an expanded island card below the capsule
// stays out of the wall.
inline constexpr double ISLAND_CAPSULE_HEIGHT = 44.0;
// Velocity change that makes a pet-to-pet contact a real hit.
inline constexpr double HIT_MIN_DV = 300.0;
// The same against a static member.
inline constexpr double STATIC_HIT_MIN_DV = 60.0;
// Smallest change a pet already thrown still takes from a contact that is no
// real hit.
inline constexpr double CONTACT_DV_FLOOR = 50.0;
inline constexpr double SEPARATION_DEBOUNCE_SECS = 0.24;
// A static member's velocity older than this counts as zero.
inline constexpr double STATIC_VELOCITY_TTL_SECS = 0.15;
inline constexpr double DRAG_VELOCITY_CAP = 3000.0;
// Chain gap below which a pet rests on a static member.
inline constexpr double SUPPORT_PROXIMITY = 2.5;
inline constexpr double SUPPORT_SETTLE_SPEED = 90.0;
inline constexpr int SUPPORT_SETTLE_TICKS = 6;

// Read afresh on every tick, so a change applies from the next solved tick.
// The shell writes the first four from the configuration, already clamped.
struct CollisionTunables {
    double restitution = motion::DEFAULT_RESTITUTION;
    double friction = motion::DEFAULT_FRICTION;
    double impulse_cap = motion::DEFAULT_IMPULSE_CAP;
    double mass_scale = motion::DEFAULT_MASS_SCALE;
    double hit_min_dv = HIT_MIN_DV;
    double static_hit_min_dv = STATIC_HIT_MIN_DV;
    double contact_dv_floor = CONTACT_DV_FLOOR;
    double speed_cap = motion::MAX_THROW_SPEED;
    double separation_debounce_secs = SEPARATION_DEBOUNCE_SECS;  // negative counts as 0
    int max_separation_iterations = 4;
    double support_proximity = SUPPORT_PROXIMITY;
    double support_settle_speed = SUPPORT_SETTLE_SPEED;
    int support_settle_ticks = SUPPORT_SETTLE_TICKS;
};

// One real hit, published to the collision listeners.
struct CollisionEvent {
    int tick = 0;
    std::string pair;
    std::string a;  // A before B in text order
    std::string b;
    double j = 0.0;
    double nx = 0.0;  // unit normal from A to B
    double ny = 0.0;
    double contact_x = 0.0;
    double contact_y = 0.0;
};

using CollisionListener = std::function<void(const CollisionEvent&)>;
using CollisionListenerId = int;

// The sprite's collision member id: its collision id, or "sprite-" and a
// number fixed for the object's life when it has none. The shell finds the
// sprites named by an event with it.
std::string sprite_member_id(const PetSprite& sprite);

// A stadium of equal circles with no gap a pet could enter (the three
// circles of a rectangle leave gaps along a long flat island). The height
// must be positive.
motion::CircleChain capsule_circles(double left, double top, double width, double height,
                                    double height_cap = ISLAND_CAPSULE_HEIGHT);

class SpriteCollisionWorld {
  public:
    using Clock = std::function<double()>;

    // Without a clock, the monotonic clock in seconds.
    explicit SpriteCollisionWorld(const CollisionTunables& tunables = {}, Clock clock = {});

    CollisionTunables& tunables() { return tunables_; }
    const CollisionTunables& tunables() const { return tunables_; }

    // Registers or replaces a static member; its velocity is stamped with
    // the clock. Without a chain (or with an empty one) the rectangle's
    // three-circle chain is used.
    void add_static_member(const std::string& member_id, double left, double top, double width,
                           double height, const motion::CircleChain& circles = {}, double vx = 0.0,
                           double vy = 0.0);
    void remove_static_member(const std::string& member_id);
    bool is_static_member(const std::string& member_id) const;
    // In registration order.
    std::vector<std::string> static_member_ids() const;

    // Listeners run synchronously inside tick, in registration order, after
    // positions and velocities are written; they must not throw.
    CollisionListenerId add_collision_listener(CollisionListener listener);
    void remove_collision_listener(CollisionListenerId id);

    // The results of this tick; empty when nothing moved and nothing is
    // pending, or with fewer than two members. `sprites` in z-order.
    std::vector<motion::ImpulseResult> tick(const std::vector<PetSprite*>& sprites,
                                            double dt = 0.0);

    // Solved ticks so far: a tick skipped because nothing moved does not count.
    int solved_ticks() const { return tick_counter_; }

  private:
    struct StaticMember {
        std::string id;
        double left = 0.0;
        double top = 0.0;
        double width = 0.0;
        double height = 0.0;
        double vx = 0.0;
        double vy = 0.0;
        double registered_at = 0.0;
        motion::CircleChain circles;  // empty: the rectangle's chain
    };
    struct SpriteSignature {
        std::string id;
        double x, y, vx, vy;
        int state;
        bool dragged;
        double scale;
        bool collision_enabled;
        bool visible;
        friend bool operator==(const SpriteSignature&, const SpriteSignature&) = default;
    };
    struct PositionOnly {
        double at = 0.0;
        std::string a;
        std::string b;
    };
    struct PositionSample {
        double x = 0.0;
        double y = 0.0;
        double at = 0.0;
    };

    double now() const;
    void sample_drag_velocities(const std::vector<PetSprite*>& sprites, double now);
    motion::MemberState sprite_member(const PetSprite& sprite, const std::string& id) const;
    motion::MemberState static_member(const StaticMember& member, double now) const;
    motion::SweptContacts swept_contacts(std::vector<const motion::MemberState*> members) const;
    void apply_results(const std::vector<motion::ImpulseResult>& results,
                       const std::map<std::string, motion::MemberMotion>& combined,
                       const std::map<std::string, PetSprite*>& sprites, double now);
    void settle_supported(const std::vector<motion::MemberState>& members,
                          const std::map<std::string, PetSprite*>& sprites);

    CollisionTunables tunables_;
    Clock clock_;
    int tick_counter_ = 0;
    motion::OverlapHistory overlap_history_;
    std::map<std::string, motion::CircleChain> previous_chains_;
    std::map<std::string, PositionOnly> position_only_;
    std::map<std::string, int> support_streaks_;
    std::vector<StaticMember> statics_;
    std::map<std::string, motion::Vec2> drag_velocities_;
    std::map<std::string, PositionSample> previous_positions_;
    std::vector<std::pair<CollisionListenerId, CollisionListener>> listeners_;
    CollisionListenerId next_listener_id_ = 1;
    std::optional<std::vector<SpriteSignature>> last_signature_;
    bool statics_changed_ = false;
};

}  // namespace pet::sprite
