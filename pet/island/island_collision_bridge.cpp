#include "pet/island/island_collision_bridge.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"

namespace pet::island {

namespace {

// Every failure is the world's or a caller's: the island and the pets go
// on, and the next change tries again.
template <class Fn>
bool guarded(const char* what, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& error) {
        log::debug(std::string(what) + ": " + error.what());
    } catch (...) {
        log::debug(what);
    }
    return false;
}

bool valid_rect(double left, double top, double width, double height) {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(width) &&
           std::isfinite(height) && width > 0 && height > 0;
}

}  // namespace

IslandCollisionBridge::IslandCollisionBridge(Hooks hooks) : hooks_(std::move(hooks)) {}

IslandCollisionBridge::~IslandCollisionBridge() {
    detach();
}

double IslandCollisionBridge::now() const {
    if (hooks_.clock) {
        return hooks_.clock();
    }
    return pet::monotonic_seconds();
}

void IslandCollisionBridge::attach(WallWorld* world) {
    if (!world) {
        return;
    }
    if (world_ != world) {
        detach();
        world_ = world;
    }
    if (!listener_) {
        guarded("island_bridge: 挂撞击监听器失败", [&] {
            listener_ = world->add_listener([this](const WallHit& hit) { on_collision(hit); });
        });
    }
    sync();
}

void IslandCollisionBridge::detach() {
    WallWorld* former = world_;
    world_ = nullptr;
    relay_drag(false);
    reset_estimate();
    if (!former) {
        return;
    }
    if (listener_) {
        const int id = *listener_;
        listener_.reset();
        guarded("island_bridge: 摘除撞击监听器失败", [&] { former->remove_listener(id); });
    }
    guarded("island_bridge: 摘除岛静态成员失败", [&] { former->remove_member(hooks_.member_id); });
    applied_.reset();
}

bool IslandCollisionBridge::update_geometry(double left, double top, double width, double height) {
    if (!valid_rect(left, top, width, height)) {
        geometry_.reset();
        reset_estimate();
        sync();
        return false;
    }
    const WallRect rect{left, top, width, height};
    geometry_ = rect;
    update_motion(rect);
    sync();
    return true;
}

void IslandCollisionBridge::set_visible(bool visible) {
    visible_ = visible;
    if (!visible) {
        relay_drag(false);
        reset_estimate();
    }
    sync();
}

void IslandCollisionBridge::reset_motion() {
    reset_estimate();
    sync();
}

void IslandCollisionBridge::reset_estimate() {
    vx_ = 0;
    vy_ = 0;
    last_centre_.reset();
    last_time_ = 0;
    last_size_.reset();
}

void IslandCollisionBridge::sync() {
    if (!world_) {
        return;
    }
    std::optional<WallTarget> target;
    if (visible_ && geometry_) {
        target = WallTarget{*geometry_, vx_, vy_};
    }
    // The world re-solves its static contacts on every write.
    if (target == applied_) {
        return;
    }
    const bool written = guarded("island_bridge: 岛静态成员同步失败", [&] {
        if (target) {
            world_->put_capsule(hooks_.member_id, *target);
        } else {
            world_->remove_member(hooks_.member_id);
        }
    });
    if (written) {
        applied_ = target;
        ++writes_;
    }
}

void IslandCollisionBridge::relay_drag(bool dragging) {
    if (dragging == drag_relayed_) {
        return;
    }
    drag_relayed_ = dragging;
    if (hooks_.drag_state) {
        guarded("island_bridge: 岛拖拽状态转达失败", [&] { hooks_.drag_state(dragging); });
    }
}

void IslandCollisionBridge::update_motion(const WallRect& rect) {
    std::optional<bool> dragging;
    if (hooks_.dragging) {
        dragging = hooks_.dragging();
    }
    const bool released = dragging == false && last_drag_seen_ == true;
    if (dragging) {
        last_drag_seen_ = dragging;
        relay_drag(*dragging);
    }
    // Animated frames (card, docking, return) are fast but no motion a pet
    // should feel, and a drop is a change of place, not a throw.
    if ((hooks_.animating && hooks_.animating()) || released) {
        reset_estimate();
        return;
    }
    const std::pair<double, double> size{rect.width, rect.height};
    if (last_size_ && *last_size_ != size) {
        vx_ = 0;
        vy_ = 0;
        last_centre_.reset();
        last_size_ = size;
        return;
    }
    last_size_ = size;
    const std::pair<double, double> centre{rect.left + rect.width / 2, rect.top + rect.height / 2};
    const double time = now();
    if (last_centre_) {
        const double dt = time - last_time_;
        const double dx = centre.first - last_centre_->first;
        const double dy = centre.second - last_centre_->second;
        const double jump = std::hypot(dx, dy);
        if (jump >= SMALLEST_STEP_PX && hooks_.kinetic) {
            guarded("island_bridge: tick 档位唤醒失败", [&] { hooks_.kinetic(); });
        }
        if (dt < SHORTEST_SAMPLE_SPACING_S) {
            if (jump < SMALLEST_STEP_PX && dragging != true) {
                vx_ = 0;
                vy_ = 0;
            }
            return;
        }
        if (jump > TELEPORT_SPEED * dt + rect.width) {
            vx_ = 0;
            vy_ = 0;
            last_centre_ = centre;
            last_time_ = time;
            return;
        }
        if (dt <= LONGEST_SAMPLE_SPACING_S && jump >= SMALLEST_STEP_PX) {
            if (dragging != true) {
                vx_ = 0;
                vy_ = 0;
                last_centre_ = centre;
                last_time_ = time;
                return;
            }
            vx_ = dx / dt;
            vy_ = dy / dt;
            const double speed = std::hypot(vx_, vy_);
            if (speed > TOP_ISLAND_SPEED) {
                vx_ *= TOP_ISLAND_SPEED / speed;
                vy_ *= TOP_ISLAND_SPEED / speed;
            }
        } else {
            vx_ = 0;
            vy_ = 0;
        }
    }
    last_centre_ = centre;
    last_time_ = time;
}

void IslandCollisionBridge::on_collision(const WallHit& hit) {
    if (!world_ || (hit.a != hooks_.member_id && hit.b != hooks_.member_id)) {
        return;
    }
    double min_dv = DEFAULT_STATIC_HIT_MIN_DV;
    guarded("island_bridge: 读撞击门槛失败", [&] {
        const double read = world_->static_hit_min_dv();
        if (std::isfinite(read)) {
            min_dv = read;
        }
    });
    // The world admits a hit by the pet's velocity change, the event
    // carries the impulse; no member is lighter than 0.5, so half the
    // floor is the smallest impulse of an admitted hit.
    const double j = hit.j.value_or(0.0);
    if (!(j > min_dv * 0.5) || !hooks_.bump) {
        return;
    }
    const double sign = hit.b == hooks_.member_id ? 1.0 : -1.0;
    const double strength = std::min(BUMP_STRENGTH_MAX, j / BUMP_STRENGTH_DIVISOR);
    if (guarded("island_bridge: 岛 bump 反馈失败",
                [&] { hooks_.bump(strength, sign * hit.nx, sign * hit.ny); })) {
        ++bumps_;
    }
}

}  // namespace pet::island
