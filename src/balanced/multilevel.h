// The multilevel scheme: coarsen by size-constrained label propagation
// (clustering.h, contraction.h) down to a few vertices per part, partition
// the coarsest graph, then on the way back project the parts to each finer
// graph and refine there: rebalance if a part is over its limit, label
// propagation, FM.
//
// The coarsest graph of a k-way partition is split by recursive bisection
// (initial.h), whose bisections of big blocks are multilevel bisections:
// this same scheme with k = 2 (`as_bisection`), whose own coarsest graph is
// split by the flat portfolio (bisection.h).
#pragma once

#include "balanced/settings.h"
#include "balanced/work_graph.h"

namespace dravik::balanced {

// part[u] in 0 .. k - 1 for every vertex of g; parts within `limits` (k
// values) where the method can. `final_limit` is the limit of the call's
// final parts, which recursive bisection plans its splits by.
void multilevel_partition(const WorkGraph& g, u32 k, const PodArray<i64>& limits, i64 final_limit,
                          bool as_bisection, const Settings& s, u64 seed, PodArray<u32>& part);

}  // namespace dravik::balanced
