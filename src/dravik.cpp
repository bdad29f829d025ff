/*
 * Both partition overloads open a CancellationScope over the caller's cancel and, while it lives,
 * hand the graph, part count and tuning to part_kway, returning its result unchanged.
 */
#include "dravik.h"

#include "kway/part_kway.h"

namespace dravik {

std::pair<i64, IdArray> partition(const StoredGraph& g, u64 nparts, const Cancellation& cancel,
                                  const CoarsenTuning& tuning) {
    const CancellationScope scope(cancel);
    return part_kway(g, nparts, tuning);
}

std::pair<i64, std::vector<u64>> partition(const Graph& g, u64 nparts, const Cancellation& cancel,
                                           const CoarsenTuning& tuning) {
    const CancellationScope scope(cancel);
    return part_kway(g, nparts, tuning);
}

}  // namespace dravik
