// The graph every stage of the balanced engine reads: the input after its
// acceptance test (input.h), every coarse graph of the hierarchy and every
// block's subgraph in recursive bisection.
//
// Vertex ids are 32-bit (the engine refuses more than 2^32 - 2 vertices; the
// largest value marks "none"), offsets 64-bit. A vertex never lists itself
// and never lists a neighbour twice. Every edge is stored from both ends; on
// graphs the acceptance test checked, with the same weight (only a caller
// that vouches for an input whose repeated entries add up unevenly gets
// unequal directions, which costs the heuristics accuracy, never a wrong
// cut: cuts are always summed over both directions and halved).
#pragma once

#include <limits>

#include "base/pod_array.h"
#include "base/types.h"

namespace dravik::balanced {

inline constexpr u32 kNone = std::numeric_limits<u32>::max();
inline constexpr u64 kMaxVertices = u64(kNone) - 1;

struct WorkGraph {
    u32 n = 0;
    PodArray<u64> xadj;    // n + 1 offsets, from 0
    PodArray<u32> adjncy;  // neighbour of each entry
    PodArray<i64> adjwgt;  // empty: every entry weighs 1
    PodArray<i64> vwgt;    // n vertex weights, always present
    i64 total_weight = 0;  // sum of vwgt
    i64 max_vertex_weight = 0;

    u64 begin(u32 u) const { return xadj[u]; }
    u64 end(u32 u) const { return xadj[u + 1]; }
    u64 degree(u32 u) const { return xadj[u + 1] - xadj[u]; }
    u64 entries() const { return xadj[n]; }
    bool unit_edges() const { return adjwgt.empty(); }
    i64 ew(u64 e) const { return adjwgt.empty() ? 1 : adjwgt[e]; }
};

// Sets total_weight and max_vertex_weight from vwgt.
inline void sum_vertex_weights(WorkGraph& g) {
    i64 total = 0, heaviest = 0;
    for (u32 u = 0; u < g.n; ++u) {
        total += g.vwgt[u];
        if (g.vwgt[u] > heaviest) heaviest = g.vwgt[u];
    }
    g.total_weight = total;
    g.max_vertex_weight = heaviest;
}

}  // namespace dravik::balanced
