#include "pet/sprite/sprite_collision_world.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "pet/motion/collision_shapes.h"
#include "pet/motion/collision_solver.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::sprite {
namespace {

constexpr double DRAG_SAMPLE_MIN_DT = 0.001;
// Position-only entries older than this many debounce spans are dropped.
constexpr double POSITION_ONLY_KEEP_SPANS = 4.0;
constexpr double MIN_APPLIED_SHIFT = 1e-9;

bool is_dragged(const PetSprite& sprite) {
    return sprite.dragging() || sprite.interaction_state() == motion::InteractionState::Drag;
}

double member_scale(const PetSprite& sprite) {
    const double scale = sprite.scale();
    return scale > 0.0 ? scale : motion::DEFAULT_BASE_SCALE;
}

// The box around everything a chain covers on its way from one snapshot to
// the next: each circle moves along a segment, so it stays inside the box of
// its two end circles.
struct SweepBox {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    void add(const motion::CircleChain& chain) {
        for (const motion::Circle& c : chain) {
            const double r = std::max(c.r, motion::MIN_CIRCLE_RADIUS);
            left = std::min(left, c.x - r);
            top = std::min(top, c.y - r);
            right = std::max(right, c.x + r);
            bottom = std::max(bottom, c.y + r);
        }
    }
    // Touching boxes count: a first touch may happen exactly at the edge.
    bool meets(const SweepBox& o) const {
        return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
    }
};

SweepBox sweep_box(const motion::CircleChain& previous, const motion::CircleChain& current) {
    SweepBox box;
    box.add(previous);
    box.add(current);
    return box;
}

}  // namespace

std::string sprite_member_id(const PetSprite& sprite) {
    const QString& id = sprite.collision_id();
    if (!id.isEmpty()) {
        return id.toStdString();
    }
    return "sprite-" + std::to_string(reinterpret_cast<std::uintptr_t>(&sprite));
}

motion::CircleChain capsule_circles(double left, double top, double width, double height,
                                    double height_cap) {
    const double h = std::min(height, height_cap);
    const double r = h / 2.0;
    const double y = top + r;
    const double x0 = left + r;
    const double x1 = left + width - r;
    if (x1 <= x0) {
        return {{left + width / 2.0, y, r}};
    }
    const int n = std::max(2, static_cast<int>(std::ceil((x1 - x0) / r)) + 1);
    motion::CircleChain chain;
    chain.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        chain.push_back({x0 + (x1 - x0) * i / (n - 1), y, r});
    }
    return chain;
}

SpriteCollisionWorld::SpriteCollisionWorld(const CollisionTunables& tunables, Clock clock)
    : tunables_(tunables), clock_(std::move(clock)) {}

double SpriteCollisionWorld::now() const {
    if (clock_) {
        return clock_();
    }
    using Steady = std::chrono::steady_clock;
    return std::chrono::duration<double>(Steady::now().time_since_epoch()).count();
}

void SpriteCollisionWorld::add_static_member(const std::string& member_id, double left, double top,
                                             double width, double height,
                                             const motion::CircleChain& circles, double vx,
                                             double vy) {
    StaticMember member{member_id, left, top, width, height, vx, vy, now(), circles};
    const auto found = std::find_if(statics_.begin(), statics_.end(),
                                    [&](const StaticMember& m) { return m.id == member_id; });
    if (found != statics_.end()) {
        *found = std::move(member);
    } else {
        statics_.push_back(std::move(member));
    }
    statics_changed_ = true;
}

void SpriteCollisionWorld::remove_static_member(const std::string& member_id) {
    if (std::erase_if(statics_, [&](const StaticMember& m) { return m.id == member_id; }) == 0) {
        return;
    }
    previous_chains_.erase(member_id);
    statics_changed_ = true;
}

bool SpriteCollisionWorld::is_static_member(const std::string& member_id) const {
    return std::any_of(statics_.begin(), statics_.end(),
                       [&](const StaticMember& m) { return m.id == member_id; });
}

std::vector<std::string> SpriteCollisionWorld::static_member_ids() const {
    std::vector<std::string> ids;
    for (const StaticMember& m : statics_) {
        ids.push_back(m.id);
    }
    return ids;
}

CollisionListenerId SpriteCollisionWorld::add_collision_listener(CollisionListener listener) {
    const CollisionListenerId id = next_listener_id_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void SpriteCollisionWorld::remove_collision_listener(CollisionListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void SpriteCollisionWorld::sample_drag_velocities(const std::vector<PetSprite*>& sprites,
                                                  double now) {
    std::map<std::string, PositionSample> positions;
    for (const PetSprite* sprite : sprites) {
        const std::string id = sprite_member_id(*sprite);
        const QPointF pos = sprite->pos();
        if (is_dragged(*sprite)) {
            const auto previous = previous_positions_.find(id);
            if (previous != previous_positions_.end() &&
                now - previous->second.at > DRAG_SAMPLE_MIN_DT) {
                const double elapsed = now - previous->second.at;
                motion::Vec2 v{(pos.x() - previous->second.x) / elapsed,
                               (pos.y() - previous->second.y) / elapsed};
                const double speed = std::hypot(v.x, v.y);
                if (speed > DRAG_VELOCITY_CAP) {
                    v = {v.x / speed * DRAG_VELOCITY_CAP, v.y / speed * DRAG_VELOCITY_CAP};
                }
                drag_velocities_[id] = v;
            }
        } else {
            drag_velocities_.erase(id);
        }
        positions[id] = {pos.x(), pos.y(), now};
    }
    previous_positions_ = std::move(positions);
}

motion::MemberState SpriteCollisionWorld::sprite_member(const PetSprite& sprite,
                                                        const std::string& id) const {
    const QRect body = sprite.body_rect();
    const bool dragged = is_dragged(sprite);
    motion::MemberState m;
    m.runtime_id = id;
    m.w = body.width();
    m.h = body.height();
    m.radius_x = m.w / 2.0;
    m.radius_y = m.h / 2.0;
    m.x = body.left() + m.radius_x;
    m.y = body.top() + m.radius_y;
    m.circles = motion::circles_from_rect(body.left(), body.top(), m.w, m.h);
    m.flags = motion::FLAG_VISIBLE + motion::FLAG_COLLISION_ENABLED;
    if (dragged) {
        m.flags += motion::FLAG_DRAGGING;
        const auto sampled = drag_velocities_.find(id);
        if (sampled != drag_velocities_.end()) {
            m.vx = sampled->second.x;
            m.vy = sampled->second.y;
        }
    } else {
        m.vx = sprite.velocity().x();
        m.vy = sprite.velocity().y();
    }
    if (sprite.interaction_state() == motion::InteractionState::Thrown) {
        m.flags += motion::FLAG_THROWN;
    }
    m.scale = member_scale(sprite);
    // The mass follows the pet's size setting, not its character's body.
    m.mass = motion::calculate_mass(m.radius_x, m.radius_y, std::nullopt, std::nullopt, m.scale,
                                    tunables_.mass_scale);
    // A dragged pet pushes others and is never pushed.
    m.is_infinite_mass = dragged;
    return m;
}

motion::MemberState SpriteCollisionWorld::static_member(const StaticMember& s, double now) const {
    motion::MemberState m;
    m.runtime_id = s.id;
    m.w = s.width;
    m.h = s.height;
    m.radius_x = s.width / 2.0;
    m.radius_y = s.height / 2.0;
    m.x = s.left + m.radius_x;
    m.y = s.top + m.radius_y;
    // The island re-registers on every geometry change, so one that stopped
    // moving counts as still once its last measurement is old.
    if (now - s.registered_at <= STATIC_VELOCITY_TTL_SECS) {
        m.vx = s.vx;
        m.vy = s.vy;
    }
    m.is_infinite_mass = true;
    m.flags = motion::FLAG_VISIBLE + motion::FLAG_COLLISION_ENABLED + motion::FLAG_STATIC;
    m.circles =
        s.circles.empty() ? motion::circles_from_rect(s.left, s.top, s.width, s.height) : s.circles;
    return m;
}

motion::SweptContacts SpriteCollisionWorld::swept_contacts(
    std::vector<const motion::MemberState*> members) const {
    motion::SweptContacts swept;
    if (previous_chains_.empty()) {
        return swept;
    }
    std::sort(members.begin(), members.end(),
              [](const motion::MemberState* l, const motion::MemberState* r) {
                  return l->runtime_id < r->runtime_id;
              });
    // Only members with a chain now and one from the previous solved tick: a
    // member just added or shown cannot hit what lay on its way from before.
    struct Mover {
        const motion::MemberState* member;
        const motion::CircleChain* previous;
        SweepBox box;
    };
    std::vector<Mover> movers;
    for (const motion::MemberState* m : members) {
        const auto previous = previous_chains_.find(m->runtime_id);
        if (!m->circles.empty() && previous != previous_chains_.end() &&
            !previous->second.empty()) {
            movers.push_back({m, &previous->second, sweep_box(previous->second, m->circles)});
        }
    }
    for (std::size_t i = 0; i < movers.size(); ++i) {
        const Mover& a = movers[i];
        for (std::size_t k = i + 1; k < movers.size(); ++k) {
            const Mover& b = movers[k];
            if (!a.box.meets(b.box)) {
                continue;  // their paths stay apart: no sweep can touch
            }
            const motion::Contact hit = motion::swept_circle_chain_collision(
                *a.previous, a.member->circles, *b.previous, b.member->circles);
            if (hit.collided) {
                swept.emplace(motion::pair_key(a.member->runtime_id, b.member->runtime_id), hit);
            }
        }
    }
    return swept;
}

std::vector<motion::ImpulseResult> SpriteCollisionWorld::tick(
    const std::vector<PetSprite*>& sprites, double /*dt*/) {
    std::vector<SpriteSignature> signature;
    signature.reserve(sprites.size());
    for (const PetSprite* sprite : sprites) {
        signature.push_back({sprite_member_id(*sprite), sprite->pos().x(), sprite->pos().y(),
                             sprite->velocity().x(), sprite->velocity().y(),
                             static_cast<int>(sprite->interaction_state()), is_dragged(*sprite),
                             sprite->scale(), sprite->collision_enabled(), sprite->visible()});
    }
    if (last_signature_ == signature && !statics_changed_ && overlap_history_.empty() &&
        position_only_.empty() && support_streaks_.empty()) {
        return {};  // nothing moved and nothing is pending
    }
    ++tick_counter_;
    const double now = this->now();
    sample_drag_velocities(sprites, now);

    std::vector<motion::MemberState> members;
    members.reserve(sprites.size() + statics_.size());
    std::map<std::string, PetSprite*> by_id;
    std::vector<std::string> switched_off;
    for (PetSprite* sprite : sprites) {
        if (!sprite->visible()) {
            continue;  // a hidden pet is not even an obstacle
        }
        const std::string id = sprite_member_id(*sprite);
        members.push_back(sprite_member(*sprite, id));
        by_id[id] = sprite;
        if (!sprite->collision_enabled()) {
            switched_off.push_back(id);
        }
    }
    const std::size_t sprite_members = members.size();
    for (const StaticMember& s : statics_) {
        members.push_back(static_member(s, now));
    }
    std::set<std::string> member_ids;
    for (const motion::MemberState& m : members) {
        member_ids.insert(m.runtime_id);
    }
    std::erase_if(position_only_, [&](const auto& entry) {
        return !member_ids.contains(entry.second.a) || !member_ids.contains(entry.second.b);
    });

    std::vector<motion::ImpulseResult> results;
    if (members.size() >= 2) {
        // The pet's switch works through ignored pairs, not its member flag,
        // so a pet with the switch off still meets the island.
        motion::PairKeySet ignored;
        for (const std::string& off : switched_off) {
            for (std::size_t i = 0; i < sprite_members; ++i) {
                if (members[i].runtime_id != off) {
                    ignored.insert(motion::pair_key(off, members[i].runtime_id));
                }
            }
        }
        // A wall must not push a peeking pet out of its pose over the edge.
        if (!statics_.empty()) {
            for (const auto& [id, sprite] : by_id) {
                if (sprite->probe_active()) {
                    for (const StaticMember& s : statics_) {
                        ignored.insert(motion::pair_key(id, s.id));
                    }
                }
            }
        }
        std::vector<const motion::MemberState*> pointers;
        for (const motion::MemberState& m : members) {
            pointers.push_back(&m);
        }
        motion::SolveParams params;
        params.tick = tick_counter_;
        params.restitution = tunables_.restitution;
        params.friction = tunables_.friction;
        params.impulse_cap = tunables_.impulse_cap;
        params.max_separation_iterations = tunables_.max_separation_iterations;
        motion::SolveResult solved = motion::solve_multi_body_collision(
            members, params, overlap_history_, swept_contacts(pointers), ignored);
        overlap_history_ = std::move(solved.overlap_history);
        apply_results(solved.results, solved.combined, by_id, now);
        results = std::move(solved.results);
    }

    settle_supported(members, by_id);

    previous_chains_.clear();
    for (const motion::MemberState& m : members) {
        previous_chains_[m.runtime_id] = m.circles;
    }
    const double keep =
        POSITION_ONLY_KEEP_SPANS * std::max(0.0, tunables_.separation_debounce_secs);
    std::erase_if(position_only_, [&](const auto& entry) { return now - entry.second.at > keep; });
    last_signature_ = std::move(signature);
    statics_changed_ = false;
    return results;
}

void SpriteCollisionWorld::apply_results(
    const std::vector<motion::ImpulseResult>& results,
    const std::map<std::string, motion::MemberMotion>& combined,
    const std::map<std::string, PetSprite*>& sprites, double now) {
    const auto sprite_of = [&](const std::string& id) -> PetSprite* {
        const auto found = sprites.find(id);
        return found == sprites.end() ? nullptr : found->second;
    };
    const double debounce = std::max(0.0, tunables_.separation_debounce_secs);
    std::map<std::string, motion::Vec2> suppressed;
    std::vector<std::pair<PetSprite*, motion::Vec2>> changes;  // in order of the first change
    std::vector<const motion::ImpulseResult*> hits;

    const auto add_change = [&](PetSprite* sprite, motion::Vec2 dv) {
        for (auto& [s, total] : changes) {
            if (s == sprite) {
                total.x += dv.x;
                total.y += dv.y;
                return;
            }
        }
        changes.emplace_back(sprite, dv);
    };

    for (const motion::ImpulseResult& r : results) {
        PetSprite* a = sprite_of(r.a);
        PetSprite* b = sprite_of(r.b);
        if (a == nullptr && b == nullptr) {
            continue;
        }
        if (r.j == 0.0 && r.sep > 0.0) {
            // Two pets resting against each other would otherwise jitter by
            // a pixel every tick.
            const auto last = position_only_.find(r.pair);
            if (last != position_only_.end() && now - last->second.at < debounce) {
                suppressed[r.a].x += r.sep_dx_a;
                suppressed[r.a].y += r.sep_dy_a;
                suppressed[r.b].x += r.sep_dx_b;
                suppressed[r.b].y += r.sep_dy_b;
                continue;
            }
            position_only_[r.pair] = {now, r.a, r.b};
        }
        bool hit = false;
        const auto side = [&](PetSprite* sprite, motion::Vec2 dv, const std::string& other) {
            if (sprite == nullptr || is_dragged(*sprite)) {
                return;
            }
            const double hit_dv = std::hypot(dv.x, dv.y);
            const double threshold =
                is_static_member(other) ? tunables_.static_hit_min_dv : tunables_.hit_min_dv;
            const bool real = hit_dv >= threshold;
            const bool thrown = sprite->interaction_state() == motion::InteractionState::Thrown;
            if (real || (thrown && hit_dv >= tunables_.contact_dv_floor)) {
                add_change(sprite, dv);
            }
            if (real) {
                hit = true;
                // At once, so later results of this tick see it flying.
                sprite->set_interaction_state(motion::InteractionState::Thrown);
            }
        };
        side(a, {r.dvx_a, r.dvy_a}, r.b);
        side(b, {r.dvx_b, r.dvy_b}, r.a);
        if (hit) {
            hits.push_back(&r);
        }
    }

    // Each sprite moves once, by the sum of its separations.
    for (const auto& [id, motion] : combined) {
        PetSprite* sprite = sprite_of(id);
        if (sprite == nullptr || is_dragged(*sprite)) {
            continue;
        }
        motion::Vec2 shift{motion.dx, motion.dy};
        if (const auto found = suppressed.find(id); found != suppressed.end()) {
            shift.x -= found->second.x;
            shift.y -= found->second.y;
        }
        if (std::abs(shift.x) >= MIN_APPLIED_SHIFT || std::abs(shift.y) >= MIN_APPLIED_SHIFT) {
            sprite->set_pos(sprite->pos() + QPointF(shift.x, shift.y));
        }
    }
    for (const auto& [sprite, dv] : changes) {
        const QPointF v = sprite->velocity() + QPointF(dv.x, dv.y);
        const motion::Vec2 limited =
            motion::limit_post_hit_velocity(v.x(), v.y(), tunables_.speed_cap);
        sprite->set_velocity(QPointF(limited.x, limited.y));
    }
    if (listeners_.empty()) {
        return;
    }
    for (const motion::ImpulseResult* r : hits) {
        const CollisionEvent event{r->tick, r->pair, r->a,         r->b,        r->j,
                                   r->nx,   r->ny,   r->contact_x, r->contact_y};
        // A copy: a listener may add or remove listeners.
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners) {
            listener(event);
        }
    }
}

void SpriteCollisionWorld::settle_supported(const std::vector<motion::MemberState>& members,
                                            const std::map<std::string, PetSprite*>& sprites) {
    if (statics_.empty()) {
        support_streaks_.clear();
        return;
    }
    std::vector<const motion::MemberState*> walls;
    for (const motion::MemberState& m : members) {
        if (m.flags & motion::FLAG_STATIC) {
            walls.push_back(&m);
        }
    }
    std::map<std::string, int> streaks;
    for (const motion::MemberState& m : members) {
        const auto found = sprites.find(m.runtime_id);
        if (found == sprites.end()) {
            continue;
        }
        PetSprite* sprite = found->second;
        if (sprite->interaction_state() != motion::InteractionState::Thrown) {
            continue;
        }
        const QPointF v = sprite->velocity();
        if (std::hypot(v.x(), v.y()) > tunables_.support_settle_speed) {
            continue;
        }
        const bool supported =
            std::any_of(walls.begin(), walls.end(), [&](const motion::MemberState* w) {
                return motion::circle_chain_min_gap(m.circles, w->circles,
                                                    tunables_.support_proximity) <
                       tunables_.support_proximity;
            });
        if (!supported) {
            continue;
        }
        const auto previous = support_streaks_.find(m.runtime_id);
        const int streak = (previous == support_streaks_.end() ? 0 : previous->second) + 1;
        if (streak < tunables_.support_settle_ticks) {
            streaks[m.runtime_id] = streak;
            continue;
        }
        // Flight ends on the floor in throw physics only; a thrown pet lying
        // on the island would otherwise stay thrown forever.
        sprite->set_velocity(QPointF(0.0, 0.0));
        sprite->reset_playback_speed();
        sprite->snap_into_screen_if_needed();
        sprite->set_interaction_state(motion::InteractionState::Normal);
    }
    support_streaks_ = std::move(streaks);
}

}  // namespace pet::sprite
