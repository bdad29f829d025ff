// Initial partitioning of the coarsest graph: greedy bisection from several
// seeds, applied recursively to induced subgraphs.
#pragma once

#include <algorithm>
#include <vector>

#include "graph/graph.h"

namespace dravik {

// Two sides, 0 (grown) and 1: side 0 grows from each of up to seven seeds by
// always taking the outside vertex most strongly connected to it (lowest id
// on ties) until it holds half the total vertex weight; the run with the
// lowest edge cut wins, ties keeping the earlier seed.
std::vector<u64> initial_bisection(const Graph& g);

// The subgraph induced by `vertices`; its vertex i is vertices[i]. Always
// carries explicit weights, ones where the source has none.
Graph build_subgraph(const Graph& g, const std::vector<u64>& vertices);

// Recursive bisection of a graph without entries, whose vertices are
// `first` .. `last` - 1 of `weights` (unit weights when null), into parts
// first_part, first_part + 1, ...: every growth run cuts 0, so the one from
// seed 0 wins, and it takes vertices in id order, so side 0 is a range of
// ids up to `side1`; both sides are again without entries.
template <class W>
void partition_without_entries(const W* weights, u64 first, u64 last, u64 nparts, u64 first_part, u64* out) {
    const u64 n = last - first;
    if (n == 0) return;
    if (nparts < 2) {
        std::fill(out + first, out + last, first_part);
        return;
    }
    u64 side1 = first + 1;
    if (n == 1) {
        side1 = last;
    } else if (weights == nullptr) {
        side1 = first + std::max<u64>(1, n / 2);
    } else {
        i64 total = 0;
        for (u64 v = first; v < last; ++v) total += static_cast<i64>(weights[v]);
        const i64 target = total / 2;
        i64 sum = static_cast<i64>(weights[first]);
        while (sum < target && side1 < last) sum += static_cast<i64>(weights[side1++]);
    }
    if (nparts == 2) {
        std::fill(out + first, out + side1, first_part);
        std::fill(out + side1, out + last, first_part + 1);
        return;
    }
    const u64 k0 = nparts / 2;
    partition_without_entries(weights, first, side1, k0, first_part, out);
    partition_without_entries(weights, side1, last, nparts - k0, first_part + k0, out);
}

// Recursive bisection into `nparts` parts: side 0 gets floor(nparts / 2)
// parts, side 1 the rest, with its part ids shifted past side 0's.
std::vector<u64> initial_partition(const Graph& g, u64 nparts);

}  // namespace dravik
