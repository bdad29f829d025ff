// A vertex's best move, as every refinement step weighs it: the gain of
// moving u to part q is u's connection to q (the weight of its entries
// into q) less its connection to its own part, i.e. how much the cut
// shrinks. Only parts u has entries into are considered, and only those
// with room for u.
#pragma once

#include "balanced/parts.h"
#include "balanced/rating_map.h"

namespace dravik::balanced {

struct Move {
    u32 to = kNone;  // kNone: no part with room that u has entries into
    i64 gain = 0;
};

// Adds u's connections to the parts into `conn` (left filled for the
// caller, who clears it).
inline void connect(const WorkGraph& g, const Parts& p, RatingMap& conn, u32 u) {
    const u64 b = g.begin(u), t = g.end(u);
    if (g.unit_edges()) {
        for (u64 e = b; e < t; ++e) conn.add(p.of[g.adjncy[e]], 1);
    } else {
        for (u64 e = b; e < t; ++e) conn.add(p.of[g.adjncy[e]], g.adjwgt[e]);
    }
}

// The move of greatest gain among the parts in `conn` other than u's own
// with room for u; ties go to the lighter part, then to the lower one.
inline Move pick_move(const WorkGraph& g, const Parts& p, const RatingMap& conn, u32 u) {
    const u32 own = p.of[u];
    const i64 internal = conn.get(own);
    const i64 w = g.vwgt[u];
    Move best;
    i64 best_weight = 0;
    for (u32 q : conn.keys()) {
        if (q == own || p.weight[q] + w > p.limit[q]) continue;
        const i64 gain = conn.get(q) - internal;
        if (best.to == kNone || gain > best.gain ||
            (gain == best.gain && (p.weight[q] < best_weight || (p.weight[q] == best_weight && q < best.to)))) {
            best = Move{q, gain};
            best_weight = p.weight[q];
        }
    }
    return best;
}

// Whether u has a neighbour in another part.
inline bool on_boundary(const WorkGraph& g, const Parts& p, u32 u) {
    const u32 own = p.of[u];
    for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
        if (p.of[g.adjncy[e]] != own) return true;
    }
    return false;
}

}  // namespace dravik::balanced
