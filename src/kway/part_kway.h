// The multilevel k-way driver.
#pragma once

#include <utility>
#include <vector>

#include "coarsen/tuning.h"
#include "graph/graph.h"
#include "graph/stored.h"

namespace dravik {

// (edge cut, part vector). Trivial cases first: no vertices gives (0, []);
// nparts below 2 puts everything into part 0; nparts of at least n gives
// vertex v part v. Otherwise: coarsen, recursively bisect the coarsest graph,
// refine it, and project the parts back level by level, refining each time.
// `tuning` chooses how the hierarchy is built, never what it is.
std::pair<i64, std::vector<u64>> part_kway(const Graph& g, u64 nparts, const CoarsenTuning& tuning = {});
// The parts in the width of the graph's own ids (graph/stored.h).
std::pair<i64, IdArray> part_kway(const StoredGraph& g, u64 nparts, const CoarsenTuning& tuning = {});

// The same driver with at most `passes` passes per refinement call instead of
// 10: with a low cap the cap binds on most levels, which the tests use to
// check how refinement state carries from one level to the next.
std::pair<i64, std::vector<u64>> part_kway_with_passes(const Graph& g, u64 nparts, u64 passes,
                                                       const CoarsenTuning& tuning = {});

}  // namespace dravik
