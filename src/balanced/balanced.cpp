/*
 * Runs the balanced engine for one call. The input is accepted or refused, and the part count is
 * clamped. Trivial counts are answered directly; otherwise the graph may be renumbered and then
 * partitioned around its isolated vertices. The result is the cut, the heaviest part's weight and
 * the assignment, in the input's numbering.
 */
#include "balanced/balanced.h"

#include <algorithm>

#include "balanced/isolated.h"
#include "balanced/parts.h"
#include "balanced/renumbering.h"
#include "balanced/settings.h"

namespace dravik::balanced {

Outcome balanced_partition(const InputArrays& in, u64 nparts, i64 limit, bool vouched, const Cancellation& cancel) {
    const CancellationScope scope(cancel);
    Outcome out;
    Acceptance accepted = accept_input(in, vouched);
    if (!accepted.refusal.empty()) {
        out.refusal = std::move(accepted.refusal);
        return out;
    }
    WorkGraph& g = accepted.graph;
    const u32 n = g.n;
    // Clamps the count to between 1 and n: nparts 0 gives 1, and nparts 10 on 4 vertices gives 4.
    const u32 k = static_cast<u32>(std::min<u64>(std::max<u64>(nparts, 1), std::max<u32>(n, 1)));
    PodArray<u32> part;    // in g's numbering
    PodArray<u32> number;  // the input's vertex v is g's number[v]; empty: the same numbering
    if (k == 1 || n == 0) {
        part.assign(n, 0);
    } else if (nparts >= n) {
        part.resize(n);
        for (u32 u = 0; u < n; ++u) part[u] = u;
    } else {
        // After a renumbering, g and part use the new numbering until the copy-back below.
        if (scattered(g)) {
            WorkGraph renumbered;
            renumber(g, renumbered, number);
            g = std::move(renumbered);
        }
        PodArray<i64> limits(k, limit);
        partition_around_isolated(g, k, limits, limit, default_settings(), 0x6a09e667f3bcc909ULL, part);
    }
    out.cut = cut_of(g, part);
    PodArray<i64> weight(k, 0);
    for (u32 u = 0; u < n; ++u) weight[part[u]] += g.vwgt[u];
    for (u32 q = 0; q < k; ++q) out.heaviest = std::max(out.heaviest, weight[q]);
    // Maps back through number: input vertex u takes the part of g's vertex number[u].
    if (number.empty()) {
        out.part = std::move(part);
    } else {
        out.part.resize(n);
        for (u32 u = 0; u < n; ++u) out.part[u] = part[number[u]];
    }
    return out;
}

}  // namespace dravik::balanced
