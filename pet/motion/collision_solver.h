// Resolves every pair of one snapshot of members in a fixed order: impulses
// first, then iterative position separation. Deterministic: the same
// snapshot gives the same result bit for bit.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pet/motion/collision_types.h"

namespace pet::motion {

struct SolveParams {
    int tick = 0;
    double restitution = DEFAULT_RESTITUTION;
    double friction = DEFAULT_FRICTION;
    double impulse_cap = DEFAULT_IMPULSE_CAP;
    int max_separation_iterations = 4;
};

struct SolveResult {
    // One entry per pair in contact, in pair order.
    std::vector<ImpulseResult> results;
    // Every member: its summed velocity change and total displacement.
    std::map<std::string, MemberMotion> combined;
    OverlapHistory overlap_history;
};

// `swept_collisions` holds swept contacts by pair key, used for pairs that do
// not overlap now; `ignored_pairs` lists pair keys never to solve.
SolveResult solve_multi_body_collision(const std::vector<MemberState>& members,
                                       const SolveParams& params = {},
                                       const OverlapHistory& overlap_history = {},
                                       const SweptContacts& swept_collisions = {},
                                       const PairKeySet& ignored_pairs = {});

}  // namespace pet::motion
