// Contraction: the coarse graph of a clustering. Coarse vertices are
// numbered in the order of their lowest member; a coarse vertex weighs what
// its members weigh, and its entry towards another coarse vertex carries
// the total weight of the entries between their members (entries inside a
// cluster disappear). Lists come in the order their neighbours were first
// met, which nothing downstream depends on for correctness.
#pragma once

#include "balanced/work_graph.h"

namespace dravik::balanced {

// `cluster` holds a label per vertex of `fine` and is turned into the map
// from each vertex of `fine` to its coarse vertex.
void contract(const WorkGraph& fine, PodArray<u32>& cluster, WorkGraph& coarse);

}  // namespace dravik::balanced
