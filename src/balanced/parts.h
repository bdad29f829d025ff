// Parts: a partition of a work graph into k parts under per-part weight
// limits, as every refinement step sees it: the part of each vertex, the
// weight of each part and the most each part may weigh.
//
// Limits differ between parts only inside recursive bisection, where the
// two sides of a split stand for different numbers of final parts.
//
// On the way back the engine also keeps `border`: a flag per vertex, set
// for every vertex with a neighbour in another part (and perhaps for some
// without). Projected from the coarser level (a vertex whose coarse vertex
// had no neighbour in another part has none either) and set around every
// move, it lets a level's refinement look at the few vertices near the cut
// instead of walking every entry of the graph. Empty: not kept.
#pragma once

#include "balanced/work_graph.h"
#include "base/pod_array.h"
#include "base/types.h"

namespace dravik::balanced {

struct Parts {
    u32 k = 0;
    PodArray<u32> of;      // the part of each vertex
    PodArray<i64> weight;  // the weight of each part
    PodArray<i64> limit;   // the most each part may weigh
    PodArray<unsigned char> border;
};

inline void move_vertex(const WorkGraph& g, Parts& p, u32 u, u32 to) {
    const i64 w = g.vwgt[u];
    p.weight[p.of[u]] -= w;
    p.weight[to] += w;
    p.of[u] = to;
    if (!p.border.empty()) {
        p.border[u] = 1;
        for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) p.border[g.adjncy[e]] = 1;
    }
}

// Whether u may have a neighbour in another part (always true without
// border flags).
inline bool may_border(const Parts& p, u32 u) { return p.border.empty() || p.border[u] != 0; }

inline void recount_weights(const WorkGraph& g, Parts& p) {
    p.weight.assign(p.k, 0);
    for (u32 u = 0; u < g.n; ++u) p.weight[p.of[u]] += g.vwgt[u];
}

inline bool fits(const WorkGraph& g, const Parts& p, u32 u, u32 to) {
    return p.weight[to] + g.vwgt[u] <= p.limit[to];
}

// Whether some part weighs more than its limit.
inline bool overloaded(const Parts& p) {
    for (u32 q = 0; q < p.k; ++q) {
        if (p.weight[q] > p.limit[q]) return true;
    }
    return false;
}

// The weight of the entries between parts, summed over both directions and
// halved (so each edge counts once on a symmetric graph).
inline i64 cut_of(const WorkGraph& g, const PodArray<u32>& part) {
    __int128 sum = 0;
    const bool unit = g.unit_edges();
    for (u32 u = 0; u < g.n; ++u) {
        const u32 pu = part[u];
        for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
            if (part[g.adjncy[e]] != pu) sum += unit ? 1 : g.adjwgt[e];
        }
    }
    return static_cast<i64>(sum / 2);
}

}  // namespace dravik::balanced
