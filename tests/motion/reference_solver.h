// The multi-body solver written the plain way: a key string per pair, map
// look-ups by key and a sort by key. The solver proper must give the same
// results bit for bit; this copy is what its tests compare it with.
#pragma once

#include <algorithm>

#include "pet/motion/collision_response.h"
#include "pet/motion/collision_shapes.h"
#include "pet/motion/collision_solver.h"
#include "pet/motion/motion_math.h"

namespace pet::motion::testing {
namespace reference {

// The third consecutive contact of a pair forces a full separation, so two
// pets cannot stay interlocked by pushing each other a pixel at a time.
constexpr int FORCE_AFTER_CONTACTS = 3;
// Overlap that the separation iterations still correct (the slop).
constexpr double SEPARATION_MIN_OVERLAP = 0.5;

constexpr int PAIR_REQUIRED_FLAGS = FLAG_VISIBLE | FLAG_COLLISION_ENABLED;

inline bool pair_is_active(const MemberState& a, const MemberState& b) {
    return (a.flags & PAIR_REQUIRED_FLAGS) == PAIR_REQUIRED_FLAGS &&
           (b.flags & PAIR_REQUIRED_FLAGS) == PAIR_REQUIRED_FLAGS &&
           ((a.flags | b.flags) & FLAG_PAUSED) == 0;
}

struct PairRecord {
    std::size_t a = 0;  // indices into the sorted members
    std::size_t b = 0;
    std::string key;
    Contact contact;
    ImpulseOutcome impulse;
    int consecutive = 0;
    bool swept = false;
    bool forced = false;
    Separation last_step;
    Vec2 summed_a;
    Vec2 summed_b;
};

struct PendingStep {
    PairRecord* pair;
    Contact contact;
};

inline ImpulseOutcome inelastic_impulse(double wa, double wb, double nx, double ny, double vn) {
    const double jn = -vn / (wa + wb);
    return {jn, -jn * nx * wa, -jn * ny * wa, jn * nx * wb, jn * ny * wb};
}

// One call of the solver: the members in id order and what happens to them.
class SnapshotSolve {
  public:
    SnapshotSolve(const std::vector<MemberState>& members, const SolveParams& params)
        : params_(params) {
        sorted_.reserve(members.size());
        for (const MemberState& m : members) {
            sorted_.push_back(&m);
        }
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [](const MemberState* l, const MemberState* r) {
                             return l->runtime_id < r->runtime_id;
                         });
        inv_mass_.reserve(sorted_.size());
        for (const MemberState* m : sorted_) {
            inv_mass_.push_back(inverse_mass(*m));
        }
        displacement_.resize(sorted_.size());
    }

    // Every active pair in contact, in pair order, with its impulse.
    void detect(const OverlapHistory& old_history, const SweptContacts& swept_collisions,
                const PairKeySet& ignored_pairs, OverlapHistory& new_history) {
        for (std::size_t i = 0; i < sorted_.size(); ++i) {
            for (std::size_t k = i + 1; k < sorted_.size(); ++k) {
                detect_pair(i, k, old_history, swept_collisions, ignored_pairs, new_history);
            }
        }
    }

    // Swept pairs merely touch: one nominal push each, no iterations.
    void separate_swept() {
        for (PairRecord& pair : pairs_) {
            if (pair.swept) {
                apply_step(pair, calculate_position_separation(
                                     pair.contact.overlap, pair.contact.nx, pair.contact.ny,
                                     inv_mass_[pair.a], inv_mass_[pair.b]));
            }
        }
    }

    void separate_overlaps() {
        std::vector<PendingStep> pending;
        for (int iteration = 0; iteration < params_.max_separation_iterations; ++iteration) {
            pending.clear();
            for (PairRecord& pair : pairs_) {
                if (pair.swept) {
                    continue;
                }
                const Contact now =
                    check_collision_members_shifted(*sorted_[pair.a], displacement_[pair.a],
                                                    *sorted_[pair.b], displacement_[pair.b]);
                if (now.collided && now.overlap > SEPARATION_MIN_OVERLAP) {
                    pending.push_back({&pair, now});
                }
            }
            if (pending.empty()) {
                break;
            }
            std::sort(pending.begin(), pending.end(),
                      [](const PendingStep& l, const PendingStep& r) {
                          if (l.contact.overlap != r.contact.overlap) {
                              return l.contact.overlap > r.contact.overlap;
                          }
                          return l.pair->key < r.pair->key;
                      });
            // Overlaps were measured once for this iteration; the steps do
            // not re-measure between each other.
            for (const PendingStep& step : pending) {
                PairRecord& pair = *step.pair;
                const bool forced = pair.consecutive >= FORCE_AFTER_CONTACTS;
                apply_step(pair, calculate_position_separation(
                                     step.contact.overlap, step.contact.nx, step.contact.ny,
                                     inv_mass_[pair.a], inv_mass_[pair.b], {}, forced));
                pair.forced = pair.forced || forced;
            }
        }
    }

    void write_results(SolveResult& out) const {
        std::vector<Vec2> velocity_change(sorted_.size());
        out.results.reserve(pairs_.size());
        for (const PairRecord& pair : pairs_) {
            out.results.push_back(result_of(pair));
            velocity_change[pair.a].x += pair.impulse.dvx_a;
            velocity_change[pair.a].y += pair.impulse.dvy_a;
            velocity_change[pair.b].x += pair.impulse.dvx_b;
            velocity_change[pair.b].y += pair.impulse.dvy_b;
            if (pair.forced) {
                // The next forced step needs three more consecutive contacts.
                out.overlap_history[pair.key] = 0;
            }
        }
        for (std::size_t i = 0; i < sorted_.size(); ++i) {
            MemberMotion& motion = out.combined[sorted_[i]->runtime_id];
            motion.dvx += velocity_change[i].x;
            motion.dvy += velocity_change[i].y;
            motion.dx += displacement_[i].x;
            motion.dy += displacement_[i].y;
        }
    }

  private:
    void detect_pair(std::size_t i, std::size_t k, const OverlapHistory& old_history,
                     const SweptContacts& swept_collisions, const PairKeySet& ignored_pairs,
                     OverlapHistory& new_history) {
        const MemberState& a = *sorted_[i];
        const MemberState& b = *sorted_[k];
        if (!pair_is_active(a, b)) {
            return;
        }
        // Most pairs are far apart: build the key only when it is needed.
        std::string key;
        const auto key_of_pair = [&]() -> const std::string& {
            if (key.empty()) {
                key = pair_key(a.runtime_id, b.runtime_id);
            }
            return key;
        };
        if (!ignored_pairs.empty() && ignored_pairs.count(key_of_pair()) != 0) {
            return;
        }
        Contact contact = check_collision_members(a, b);
        bool swept = false;
        if (!contact.collided && !swept_collisions.empty()) {
            const auto hit = swept_collisions.find(key_of_pair());
            if (hit != swept_collisions.end() && hit->second.collided) {
                contact = hit->second;
                swept = true;
            }
        }
        if (!contact.collided) {
            return;
        }
        const auto old = old_history.find(key_of_pair());
        const int consecutive = (old == old_history.end() ? 0 : old->second) + 1;
        new_history[key] = consecutive;

        const double wa = inv_mass_[i];
        const double wb = inv_mass_[k];
        ImpulseOutcome impulse =
            solve_collision_impulse(a, b, contact.nx, contact.ny, params_.restitution,
                                    params_.friction, params_.impulse_cap);
        const double vn = (b.vx - a.vx) * contact.nx + (b.vy - a.vy) * contact.ny;
        if (consecutive >= FORCE_AFTER_CONTACTS && vn < -IMPULSE_MIN_APPROACH_SPEED &&
            (wa > 0.0 || wb > 0.0)) {
            // A pair stuck together must not keep gaining bounce energy.
            impulse = inelastic_impulse(wa, wb, contact.nx, contact.ny, vn);
        }
        PairRecord record;
        record.a = i;
        record.b = k;
        record.key = std::move(key);
        record.contact = contact;
        record.impulse = impulse;
        record.consecutive = consecutive;
        record.swept = swept;
        pairs_.push_back(std::move(record));
    }

    void apply_step(PairRecord& pair, const Separation& step) {
        displacement_[pair.a].x += step.dx_a;
        displacement_[pair.a].y += step.dy_a;
        displacement_[pair.b].x += step.dx_b;
        displacement_[pair.b].y += step.dy_b;
        pair.last_step = step;
        pair.summed_a.x += step.dx_a;
        pair.summed_a.y += step.dy_a;
        pair.summed_b.x += step.dx_b;
        pair.summed_b.y += step.dy_b;
    }

    ImpulseResult result_of(const PairRecord& pair) const {
        const MemberState& a = *sorted_[pair.a];
        const MemberState& b = *sorted_[pair.b];
        ImpulseResult r;
        r.tick = params_.tick;
        r.pair = pair.key;
        r.a = a.runtime_id;
        r.b = b.runtime_id;
        r.nx = pair.contact.nx;
        r.ny = pair.contact.ny;
        r.j = pair.impulse.jn;
        r.sep = pair.last_step.distance;
        r.contact_x = pair.contact.contact_x;
        r.contact_y = pair.contact.contact_y;
        r.ax = a.x;
        r.ay = a.y;
        r.bx = b.x;
        r.by = b.y;
        r.dvx_a = pair.impulse.dvx_a;
        r.dvy_a = pair.impulse.dvy_a;
        r.dvx_b = pair.impulse.dvx_b;
        r.dvy_b = pair.impulse.dvy_b;
        r.dx_a = pair.last_step.dx_a;
        r.dy_a = pair.last_step.dy_a;
        r.dx_b = pair.last_step.dx_b;
        r.dy_b = pair.last_step.dy_b;
        r.sep_dx_a = pair.summed_a.x;
        r.sep_dy_a = pair.summed_a.y;
        r.sep_dx_b = pair.summed_b.x;
        r.sep_dy_b = pair.summed_b.y;
        return r;
    }

    const SolveParams& params_;
    std::vector<const MemberState*> sorted_;
    std::vector<double> inv_mass_;
    std::vector<PairRecord> pairs_;
    std::vector<Vec2> displacement_;  // per member, all steps added up
};

}  // namespace reference

inline SolveResult reference_solve(const std::vector<MemberState>& members,
                                   const SolveParams& params = {},
                                   const OverlapHistory& overlap_history = {},
                                   const SweptContacts& swept_collisions = {},
                                   const PairKeySet& ignored_pairs = {}) {
    SolveResult out;
    reference::SnapshotSolve solve(members, params);
    solve.detect(overlap_history, swept_collisions, ignored_pairs, out.overlap_history);
    solve.separate_swept();
    solve.separate_overlaps();
    solve.write_results(out);
    return out;
}

}  // namespace pet::motion::testing
