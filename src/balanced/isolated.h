// Vertices without a neighbour cut nothing wherever they go, so they need
// not be partitioned at all: the rest of the graph is partitioned alone,
// each part free to fill up to its limit, and the lone vertices then fill
// the room the parts leave. On graphs with many of them (a third of an
// R-MAT graph's vertices) this frees the split of the connected rest from
// carrying their weight evenly, and keeps them out of the coarsening.
#pragma once

#include "balanced/settings.h"
#include "balanced/work_graph.h"

namespace dravik::balanced {

// As multilevel_partition (multilevel.h) for a k-way partition of g.
void partition_around_isolated(const WorkGraph& g, u32 k, const PodArray<i64>& limits, i64 final_limit,
                               const Settings& s, u64 seed, PodArray<u32>& part);

}  // namespace dravik::balanced
