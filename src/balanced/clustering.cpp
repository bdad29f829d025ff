#include "balanced/clustering.h"

#include "balanced/random.h"
#include "balanced/rating_map.h"
#include "base/cancel.h"

namespace dravik::balanced {

namespace {

// A round stops the propagation early once fewer than this share of the
// vertices moved in it: later rounds would change little.
constexpr u64 kQuietShare = 1000;
// Leaves are grouped through the cluster they favour only when label
// propagation left more than this share of the vertices alone.
constexpr u64 kLonelyShare = 10;

}  // namespace

void cluster_vertices(const WorkGraph& g, const ClusteringSettings& s, PodArray<u32>& cluster) {
    const u32 n = g.n;
    cluster.resize(n);
    for (u32 u = 0; u < n; ++u) cluster[u] = u;
    if (n == 0) return;
    PodArray<i64> weight(n);
    for (u32 u = 0; u < n; ++u) weight[u] = g.vwgt[u];
    PodArray<u32> size(n, 1);
    PodArray<u32> favoured(n, kNone);
    PodArray<u32> active(n, 0);
    PodArray<u32> order;
    degree_bucket_order(g, s.seed, order);
    RatingMap rating;
    rating.resize(n);
    const bool unit = g.unit_edges();
    const i64 cap = s.cap;
    Ticker tick;
    for (int round = 0; round < s.rounds; ++round) {
        const u64 salt = mix64(s.seed + 0x51ed27 + u64(round));
        u64 moved = 0;
        for (u64 i = 0; i < n; ++i) {
            const u32 u = order[i];
            if (round > 0 && active[u] != u32(round)) continue;
            const u64 b = g.begin(u), t = g.end(u);
            tick(t - b + 1);
            if (b == t) continue;
            for (u64 e = b; e < t; ++e) rating.add(cluster[g.adjncy[e]], unit ? 1 : g.adjwgt[e]);
            const u32 own = cluster[u];
            const i64 wu = g.vwgt[u];
            u32 best = own;
            i64 best_rating = rating.get(own);
            u64 best_rank = 0;
            u32 fav = kNone;
            i64 fav_rating = -1;
            u64 fav_rank = 0;
            for (u32 c : rating.keys()) {
                if (c == own) continue;
                const i64 r = rating.get(c);
                const u64 rank = mix64(c ^ salt);
                if (r > fav_rating || (r == fav_rating && rank > fav_rank)) {
                    fav = c;
                    fav_rating = r;
                    fav_rank = rank;
                }
                if (weight[c] + wu > cap) continue;
                if (r > best_rating || (r == best_rating && best != own && rank > best_rank)) {
                    best = c;
                    best_rating = r;
                    best_rank = rank;
                }
            }
            rating.clear();
            favoured[u] = fav;
            if (best == own) continue;
            weight[own] -= wu;
            weight[best] += wu;
            --size[own];
            ++size[best];
            cluster[u] = best;
            ++moved;
            for (u64 e = b; e < t; ++e) active[g.adjncy[e]] = u32(round + 1);
        }
        if (moved * kQuietShare < n) break;
    }

    // Vertices left alone, grouped through the cluster they favour (or, for
    // those without neighbours, with each other).
    u64 alone = 0;
    for (u32 u = 0; u < n; ++u) alone += size[cluster[u]] == 1;
    if (alone * kLonelyShare <= n) return;
    PodArray<u32>& leader = active;  // reused: the group each favoured cluster gathers in
    leader.assign(n, kNone);
    u32 isolated_leader = kNone;
    for (u64 i = 0; i < n; ++i) {
        const u32 u = order[i];
        const u32 own = cluster[u];
        if (size[own] != 1) continue;
        tick(1);
        u32* slot = g.degree(u) == 0 ? &isolated_leader : favoured[u] == kNone ? nullptr : &leader[favoured[u]];
        if (slot == nullptr) continue;
        const u32 lead = *slot;
        const i64 wu = g.vwgt[u];
        if (lead == kNone || weight[cluster[lead]] + wu > cap) {
            *slot = u;
            continue;
        }
        const u32 target = cluster[lead];
        weight[own] -= wu;
        weight[target] += wu;
        --size[own];
        ++size[target];
        cluster[u] = target;
    }
}

}  // namespace dravik::balanced
