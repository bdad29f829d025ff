/*
 * Builds the subgraph induced by the vertices whose part equals `which`, in two passes. The first
 * pass numbers them in vertex order and sums their full degrees as an upper bound on the kept
 * entries. The second pass copies each one's entries into the same part under the new numbers,
 * keeping edge weights when the graph has them. Vertex weights are summed at the end.
 */
#include "balanced/subgraph.h"

#include "base/cancel.h"

namespace dravik::balanced {

void induced_subgraph(const WorkGraph& g, const PodArray<u32>& part, u32 which, WorkGraph& sub,
                      PodArray<u32>& original) {
    const u32 n = g.n;
    PodArray<u32> local(n);
    u32 count = 0;
    u64 entries = 0;
    original.clear();
    for (u32 u = 0; u < n; ++u) {
        if (part[u] != which) continue;
        // local is written only for members of the part, and it is read only for neighbours in
        // that part.
        local[u] = count++;
        original.push_back(u);
        entries += g.degree(u);
    }
    sub = WorkGraph();
    sub.n = count;
    sub.xadj.resize(u64(count) + 1);
    sub.vwgt.resize(count);
    // Reserve the upper bound. Example: a member of degree 5 with 2 neighbours in the part keeps 2
    // entries, and the spare room is released by shrink_to_fit.
    sub.adjncy.reserve(entries);
    const bool unit = g.unit_edges();
    if (!unit) sub.adjwgt.reserve(entries);
    sub.xadj[0] = 0;
    Ticker tick;
    for (u32 i = 0; i < count; ++i) {
        const u32 u = original[i];
        sub.vwgt[i] = g.vwgt[u];
        const u64 b = g.begin(u), t = g.end(u);
        tick(t - b + 1);
        for (u64 e = b; e < t; ++e) {
            const u32 v = g.adjncy[e];
            if (part[v] != which) continue;
            sub.adjncy.push_back(local[v]);
            if (!unit) sub.adjwgt.push_back(g.adjwgt[e]);
        }
        sub.xadj[u64(i) + 1] = sub.adjncy.size();
    }
    sub.adjncy.shrink_to_fit();
    sub.adjwgt.shrink_to_fit();
    sum_vertex_weights(sub);
}

}  // namespace dravik::balanced
