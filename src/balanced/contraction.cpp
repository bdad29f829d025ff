/*
 * Builds the coarse graph from a clustering. Cluster labels are renumbered to 0..nc-1, and
 * vertices are grouped by cluster with a counting sort. Each coarse vertex's weight is its
 * members' sum. Its edges are the summed fine edge weights to every other cluster.
 */
#include "balanced/contraction.h"

#include "balanced/rating_map.h"
#include "base/cancel.h"

namespace dravik::balanced {

void contract(const WorkGraph& fine, PodArray<u32>& cluster, WorkGraph& coarse) {
    const u32 n = fine.n;
    u32 nc = 0;
    {
        // Labels are rewritten in place in order of first appearance by vertex id, so the caller's
        // cluster array ends up consecutive: [7, 7, 2, 7] becomes [0, 0, 1, 0] with nc = 2.
        PodArray<u32> id(n, kNone);
        for (u32 u = 0; u < n; ++u) {
            u32& c = id[cluster[u]];
            if (c == kNone) c = nc++;
            cluster[u] = c;
        }
    }
    PodArray<u64> start(u64(nc) + 1, 0);
    // Counts members into start[c + 1]; the prefix sums then make start[c] the first slot of
    // cluster c in members.
    for (u32 u = 0; u < n; ++u) ++start[u64(cluster[u]) + 1];
    for (u32 c = 0; c < nc; ++c) start[c + 1] += start[c];
    PodArray<u32> members(n);
    {
        PodArray<u64> fill(nc);
        for (u32 c = 0; c < nc; ++c) fill[c] = start[c];
        for (u32 u = 0; u < n; ++u) members[fill[cluster[u]]++] = u;
    }
    coarse = WorkGraph();
    coarse.n = nc;
    coarse.xadj.resize(u64(nc) + 1);
    coarse.vwgt.resize(nc);
    // Memory for every fine entry is reserved but only what is written gets
    // resident; the tail is handed back afterwards.
    coarse.adjncy.reserve(fine.entries());
    coarse.adjwgt.reserve(fine.entries());
    coarse.xadj[0] = 0;
    RatingMap acc;
    acc.resize(nc);
    const bool unit = fine.unit_edges();
    Ticker tick;
    for (u32 c = 0; c < nc; ++c) {
        i64 w = 0;
        for (u64 i = start[c]; i < start[c + 1]; ++i) {
            const u32 u = members[i];
            w += fine.vwgt[u];
            const u64 b = fine.begin(u), t = fine.end(u);
            tick(t - b + 1);
            for (u64 e = b; e < t; ++e) {
                const u32 cv = cluster[fine.adjncy[e]];
                // Edges inside a cluster are dropped, so the coarse graph has no self-loops.
                if (cv != c) acc.add(cv, unit ? 1 : fine.adjwgt[e]);
            }
        }
        coarse.vwgt[c] = w;
        for (u32 key : acc.keys()) {
            coarse.adjncy.push_back(key);
            coarse.adjwgt.push_back(acc.get(key));
        }
        acc.clear();
        // Closes row c at the entries written so far, which keeps xadj a valid offset array.
        coarse.xadj[u64(c) + 1] = coarse.adjncy.size();
    }
    coarse.adjncy.shrink_to_fit();
    coarse.adjwgt.shrink_to_fit();
    // Sets the coarse graph's total vertex weight, which the fill above leaves unset.
    sum_vertex_weights(coarse);
}

}  // namespace dravik::balanced
