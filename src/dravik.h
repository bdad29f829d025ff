// The partitioning core's entry point: what the extension module uses.
#pragma once

#include <utility>
#include <vector>

#include "base/cancel.h"
#include "coarsen/tuning.h"
#include "graph/graph.h"
#include "graph/stored.h"

namespace dravik {

// Splits the vertices of `g` into `nparts` parts; returns (edge cut, part).
// `cancel` is asked every few milliseconds of work; when it answers true the
// call throws Cancelled and leaves nothing behind.
// The part ids come in the width of the graph's own ids (graph/stored.h).
// `tuning` chooses between equivalent ways of working, never the result.
std::pair<i64, IdArray> partition(const StoredGraph& g, u64 nparts, const Cancellation& cancel = {},
                                  const CoarsenTuning& tuning = {});
// The same for a Graph (as the tests build them).
std::pair<i64, std::vector<u64>> partition(const Graph& g, u64 nparts, const Cancellation& cancel = {},
                                           const CoarsenTuning& tuning = {});

}  // namespace dravik
