// The island as a solid body in the pets' collision world: its capsule,
// moving at the island's own speed, is a static member that pets bounce
// off, and a real hit makes the island wobble away from the pet. Free of
// the window toolkit: the geometry comes in as four numbers in the
// world's coordinates. GUI thread only, like the world's hit events.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pet::island {

inline constexpr char ISLAND_MEMBER_ID[] = "island";
inline constexpr double BUMP_STRENGTH_DIVISOR = 400.0;
inline constexpr double BUMP_STRENGTH_MAX = 3.0;
// Samples closer than this are skipped (drags report at 100 Hz and more);
// further apart than the longest they say nothing about speed.
inline constexpr double SHORTEST_SAMPLE_SPACING_S = 0.01;
inline constexpr double LONGEST_SAMPLE_SPACING_S = 0.5;
inline constexpr double TELEPORT_SPEED = 3000.0;
inline constexpr double SMALLEST_STEP_PX = 1.0;
inline constexpr double TOP_ISLAND_SPEED = 1500.0;
// The floor a world gives when it names none.
inline constexpr double DEFAULT_STATIC_HIT_MIN_DV = 60.0;

struct WallRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const WallRect&) const = default;
};

// What the world holds of the island: where and how fast.
struct WallTarget {
    WallRect rect;
    double vx = 0;
    double vy = 0;
    bool operator==(const WallTarget&) const = default;
};

// One hit between two members; the normal points from `a` to `b`.
struct WallHit {
    std::string a;
    std::string b;
    std::optional<double> j;
    double nx = 0;
    double ny = 0;
};

// The calls of a collision world that the wall makes, so that the island
// needs nothing of the pets' library. Each may throw.
class WallWorld {
  public:
    using Listener = std::function<void(const WallHit&)>;
    virtual ~WallWorld() = default;
    // Registers or replaces the member as a capsule with that velocity.
    virtual void put_capsule(const std::string& id, const WallTarget& target) = 0;
    virtual void remove_member(const std::string& id) = 0;
    virtual int add_listener(Listener listener) = 0;
    virtual void remove_listener(int id) = 0;
    // The smallest velocity change of a pet that counts as a hit.
    virtual double static_hit_min_dv() const = 0;
};

class IslandCollisionBridge {
  public:
    struct Hooks {
        // (strength, dir_x, dir_y): the island wobbles that way.
        std::function<void(double, double, double)> bump;
        std::string member_id = ISLAND_MEMBER_ID;
        // The island's drag flag; nothing when it offers none.
        std::function<std::optional<bool>()> dragging;
        // A geometry animation of the island is running.
        std::function<bool()> animating;
        // Monotonic seconds; the steady clock without one.
        std::function<double()> clock;
        // The island moved: the pets' tick leaves its idle pace.
        std::function<void()> kinetic;
        // A drag of the island began (true) or ended (false).
        std::function<void(bool)> drag_state;
    };

    explicit IslandCollisionBridge(Hooks hooks);
    ~IslandCollisionBridge();
    IslandCollisionBridge(const IslandCollisionBridge&) = delete;
    IslandCollisionBridge& operator=(const IslandCollisionBridge&) = delete;

    // Another world is left first; the same one again adds nothing.
    void attach(WallWorld* world);
    // The wall and the listener leave the world; geometry and visibility
    // stay, so that a later attach restores the wall.
    void detach();
    // False (and no wall) for a non-finite value or a size that is not
    // positive.
    bool update_geometry(double left, double top, double width, double height);
    void set_visible(bool visible);
    // After a jump of coordinates (a new origin, another screen): the
    // next sample starts afresh.
    void reset_motion();
    void on_collision(const WallHit& hit);

    const std::string& member_id() const { return hooks_.member_id; }
    bool attached() const { return world_ != nullptr; }
    bool registered() const { return applied_.has_value(); }
    const std::optional<WallTarget>& applied() const { return applied_; }
    int bumps() const { return bumps_; }
    // Successful writes into a world, for the cost of a resting island.
    int writes() const { return writes_; }

  private:
    double now() const;
    void sync();
    void update_motion(const WallRect& rect);
    void relay_drag(bool dragging);
    void reset_estimate();

    Hooks hooks_;
    WallWorld* world_ = nullptr;
    std::optional<int> listener_;
    bool visible_ = true;
    std::optional<WallRect> geometry_;
    std::optional<WallTarget> applied_;
    double vx_ = 0;
    double vy_ = 0;
    std::optional<std::pair<double, double>> last_centre_;
    double last_time_ = 0;
    std::optional<std::pair<double, double>> last_size_;
    std::optional<bool> last_drag_seen_;
    bool drag_relayed_ = false;
    int bumps_ = 0;
    int writes_ = 0;
};

}  // namespace pet::island
