#include "pet/motion/collision_solver.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "pet/motion/collision_response.h"
#include "pet/motion/collision_shapes.h"
#include "pet/motion/motion_math.h"

namespace pet::motion {
namespace {

// The third consecutive contact of a pair forces a full separation, so two
// pets cannot stay interlocked by pushing each other a pixel at a time.
constexpr int FORCE_AFTER_CONTACTS = 3;
// Overlap that the separation iterations still correct (the slop).
constexpr double SEPARATION_MIN_OVERLAP = 0.5;

constexpr int PAIR_REQUIRED_FLAGS = FLAG_VISIBLE | FLAG_COLLISION_ENABLED;

bool pair_is_active(const MemberState& a, const MemberState& b) {
    return (a.flags & PAIR_REQUIRED_FLAGS) == PAIR_REQUIRED_FLAGS &&
           (b.flags & PAIR_REQUIRED_FLAGS) == PAIR_REQUIRED_FLAGS &&
           ((a.flags | b.flags) & FLAG_PAUSED) == 0;
}

struct PairRecord {
    PairRecord(std::size_t i, std::size_t k, const PairHashDirection& h)
        : a(static_cast<std::uint32_t>(i)), b(static_cast<std::uint32_t>(k)), hash(h) {}

    std::uint32_t a = 0;  // indices into the sorted members
    std::uint32_t b = 0;
    std::uint32_t key_rank = 0;  // position of the pair's key among all keys
    PairHashDirection hash;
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

ImpulseOutcome inelastic_impulse(double wa, double wb, double nx, double ny, double vn) {
    const double jn = -vn / (wa + wb);
    return {jn, -jn * nx * wa, -jn * ny * wa, jn * nx * wb, jn * ny * wb};
}

// The order of pair_key(first1, second1) against pair_key(first2, second2)
// (each pair already in key order), without building either string.
bool key_less(std::string_view first1, std::string_view second1, std::string_view first2,
              std::string_view second2) {
    if (first1 == first2) {
        return second1 < second2;
    }
    const auto at = [](std::string_view first, std::string_view second,
                       std::size_t i) -> unsigned char {
        if (i < first.size()) {
            return static_cast<unsigned char>(first[i]);
        }
        return i == first.size() ? static_cast<unsigned char>('|')
                                 : static_cast<unsigned char>(second[i - first.size() - 1]);
    };
    const std::size_t size1 = first1.size() + 1 + second1.size();
    const std::size_t size2 = first2.size() + 1 + second2.size();
    const std::size_t common = std::min(size1, size2);
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char c1 = at(first1, second1, i);
        const unsigned char c2 = at(first2, second2, i);
        if (c1 != c2) {
            return c1 < c2;
        }
    }
    return size1 < size2;
}

std::string_view key_of(const std::string& key) {
    return key;
}
template <typename Value>
std::string_view key_of(const std::pair<const std::string, Value>& entry) {
    return entry.first;
}

// Entries of a map keyed by pair key, found by the member indices of their
// pairs: each key is split at every '|' into two member ids, so a key of
// ids that themselves hold '|' still finds every pair it names. Looked up
// in ascending pair order, as the detection visits the pairs.
template <typename Value>
class PairTable {
  public:
    template <typename Map, typename Pick>
    PairTable(const Map& by_key, const std::vector<std::string_view>& ids, Pick pick) {
        const std::size_t n = ids.size();
        for (const auto& entry : by_key) {
            const std::string_view key = key_of(entry);
            for (std::size_t bar = key.find('|'); bar != std::string_view::npos;
                 bar = key.find('|', bar + 1)) {
                const std::string_view left = key.substr(0, bar);
                const std::string_view right = key.substr(bar + 1);
                if (!(left <= right)) {
                    continue;  // pair_key puts the smaller id first
                }
                const auto lefts = std::equal_range(ids.begin(), ids.end(), left);
                const auto rights = std::equal_range(ids.begin(), ids.end(), right);
                for (auto l = lefts.first; l != lefts.second; ++l) {
                    for (auto r = rights.first; r != rights.second; ++r) {
                        const auto i = static_cast<std::size_t>(l - ids.begin());
                        const auto k = static_cast<std::size_t>(r - ids.begin());
                        if (i != k) {
                            entries_.emplace_back(std::min(i, k) * n + std::max(i, k), pick(entry));
                        }
                    }
                }
            }
        }
        std::sort(entries_.begin(), entries_.end(),
                  [](const auto& l, const auto& r) { return l.first < r.first; });
    }

    // The entry of pair `code` (i * n + k), or null; codes must not fall.
    const Value* find(std::size_t code) {
        while (next_ < entries_.size() && entries_[next_].first < code) {
            ++next_;
        }
        return next_ < entries_.size() && entries_[next_].first == code ? &entries_[next_].second
                                                                        : nullptr;
    }

  private:
    std::vector<std::pair<std::size_t, Value>> entries_;
    std::size_t next_ = 0;
};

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
        ids_.reserve(sorted_.size());
        inv_mass_.reserve(sorted_.size());
        for (const MemberState* m : sorted_) {
            ids_.emplace_back(m->runtime_id);
            inv_mass_.push_back(inverse_mass(*m));
        }
        displacement_.resize(sorted_.size());
    }

    // Every active pair in contact, in pair order, with its impulse.
    void detect(const OverlapHistory& old_history, const SweptContacts& swept_collisions,
                const PairKeySet& ignored_pairs) {
        PairTable<int> history(old_history, ids_, [](const auto& e) { return e.second; });
        PairTable<const Contact*> swept(swept_collisions, ids_,
                                        [](const auto& e) { return &e.second; });
        PairTable<bool> ignored(ignored_pairs, ids_, [](const auto&) { return true; });
        const std::size_t n = sorted_.size();
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t k = i + 1; k < n; ++k) {
                detect_pair(i, k, i * n + k, history, swept, ignored);
            }
        }
        rank_keys();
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
                const Contact now = check_collision_members_shifted(
                    *sorted_[pair.a], displacement_[pair.a], *sorted_[pair.b],
                    displacement_[pair.b], pair.hash);
                if (now.collided && now.overlap > SEPARATION_MIN_OVERLAP) {
                    pending.push_back({&pair, now});
                }
            }
            if (pending.empty()) {
                break;
            }
            // Equal depths go in pair key order; the rank orders as the key.
            std::sort(pending.begin(), pending.end(),
                      [](const PendingStep& l, const PendingStep& r) {
                          if (l.contact.overlap != r.contact.overlap) {
                              return l.contact.overlap > r.contact.overlap;
                          }
                          return l.pair->key_rank < r.pair->key_rank;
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
        }
        // In key order, so each key goes in at the map's end. Pairs of one
        // key (members sharing an id) leave the last one's count, or 0 when
        // any of them was forced apart: the next forced step needs three
        // more consecutive contacts.
        auto end = out.overlap_history.end();
        for (const std::size_t p : by_key_) {
            const PairRecord& pair = pairs_[p];
            const std::string& key = out.results[p].pair;
            if (end != out.overlap_history.end() && end->first == key) {
                if (end->second != 0) {
                    end->second = pair.forced ? 0 : pair.consecutive;
                }
                continue;
            }
            end = out.overlap_history.emplace_hint(out.overlap_history.end(), key,
                                                   pair.forced ? 0 : pair.consecutive);
        }
        auto member = out.combined.end();
        for (std::size_t i = 0; i < sorted_.size(); ++i) {
            member = out.combined.try_emplace(out.combined.end(), sorted_[i]->runtime_id);
            MemberMotion& motion = member->second;
            motion.dvx += velocity_change[i].x;
            motion.dvy += velocity_change[i].y;
            motion.dx += displacement_[i].x;
            motion.dy += displacement_[i].y;
        }
    }

  private:
    void detect_pair(std::size_t i, std::size_t k, std::size_t code, PairTable<int>& history,
                     PairTable<const Contact*>& swept_collisions, PairTable<bool>& ignored) {
        const MemberState& a = *sorted_[i];
        const MemberState& b = *sorted_[k];
        if (!pair_is_active(a, b)) {
            return;
        }
        if (ignored.find(code) != nullptr) {
            return;
        }
        PairHashDirection hash(a.runtime_id, b.runtime_id);
        Contact contact = check_collision_members_shifted(a, {}, b, {}, hash);
        bool swept = false;
        if (!contact.collided) {
            const Contact* const* hit = swept_collisions.find(code);
            if (hit != nullptr && (*hit)->collided) {
                contact = **hit;
                swept = true;
            }
        }
        if (!contact.collided) {
            return;
        }
        const int* old = history.find(code);
        const int consecutive = (old == nullptr ? 0 : *old) + 1;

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
        PairRecord& record = pairs_.emplace_back(i, k, hash);
        record.contact = contact;
        record.impulse = impulse;
        record.consecutive = consecutive;
        record.swept = swept;
    }

    // Orders the pairs by key once, so that neither the separation's sort
    // nor the history compares key strings. Pairs of one key share a rank.
    void rank_keys() {
        by_key_.resize(pairs_.size());
        for (std::size_t p = 0; p < pairs_.size(); ++p) {
            by_key_[p] = p;
        }
        const auto less = [this](std::size_t l, std::size_t r) {
            return key_less(ids_[pairs_[l].a], ids_[pairs_[l].b], ids_[pairs_[r].a],
                            ids_[pairs_[r].b]);
        };
        std::stable_sort(by_key_.begin(), by_key_.end(), less);
        std::uint32_t rank = 0;
        for (std::size_t p = 0; p < by_key_.size(); ++p) {
            if (p > 0 && less(by_key_[p - 1], by_key_[p])) {
                ++rank;
            }
            pairs_[by_key_[p]].key_rank = rank;
        }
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
        // The ids are in order already: pair_key's string without its compare.
        r.pair.reserve(a.runtime_id.size() + 1 + b.runtime_id.size());
        r.pair.append(a.runtime_id).push_back('|');
        r.pair.append(b.runtime_id);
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
    std::vector<std::string_view> ids_;  // the sorted members' ids
    std::vector<double> inv_mass_;
    std::vector<PairRecord> pairs_;
    std::vector<std::size_t> by_key_;  // pairs_ indices in key order
    std::vector<Vec2> displacement_;   // per member, all steps added up
};

}  // namespace

SolveResult solve_multi_body_collision(const std::vector<MemberState>& members,
                                       const SolveParams& params,
                                       const OverlapHistory& overlap_history,
                                       const SweptContacts& swept_collisions,
                                       const PairKeySet& ignored_pairs) {
    SolveResult out;
    SnapshotSolve solve(members, params);
    solve.detect(overlap_history, swept_collisions, ignored_pairs);
    solve.separate_swept();
    solve.separate_overlaps();
    solve.write_results(out);
    return out;
}

}  // namespace pet::motion
