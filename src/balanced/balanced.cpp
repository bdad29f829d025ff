#include "balanced/balanced.h"

#include <algorithm>

#include "balanced/multilevel.h"
#include "balanced/parts.h"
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
    const WorkGraph& g = accepted.graph;
    const u32 n = g.n;
    if (nparts <= 1 || n == 0) {
        out.part.assign(n, 0);
    } else if (nparts >= n) {
        out.part.resize(n);
        for (u32 u = 0; u < n; ++u) out.part[u] = u;
    } else {
        const u32 k = static_cast<u32>(nparts);
        PodArray<i64> limits(k, limit);
        multilevel_partition(g, k, limits, limit, false, default_settings(), 0x6a09e667f3bcc909ULL, out.part);
    }
    out.cut = cut_of(g, out.part);
    const u32 k = static_cast<u32>(std::min<u64>(std::max<u64>(nparts, 1), std::max<u32>(n, 1)));
    PodArray<i64> weight(k, 0);
    for (u32 u = 0; u < n; ++u) weight[out.part[u]] += g.vwgt[u];
    for (u32 q = 0; q < k; ++q) out.heaviest = std::max(out.heaviest, weight[q]);
    return out;
}

}  // namespace dravik::balanced
