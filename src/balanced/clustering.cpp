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
// A vertex with at most this many entries adds its ratings up in a small
// list on the stack, searched linearly: no read of a graph-sized array per
// entry, which on big graphs is a cache miss each.
constexpr u64 kSmallDegree = 32;

// The choice among a vertex's neighbouring clusters: the best one with room
// (its own cluster wins ties with others), and the favourite regardless of
// room (the best other cluster), for grouping the vertices left alone.
struct Choice {
    u32 own;
    i64 wu;
    i64 cap;
    u64 salt;
    const PodArray<i64>* weight;
    u32 best;
    i64 best_rating = 0;
    u64 best_rank = 0;
    u32 fav = kNone;
    i64 fav_rating = -1;
    u64 fav_rank = 0;

    void consider(u32 c, i64 r) {
        if (c == own) {
            if (best == own) best_rating = r;
            return;
        }
        const u64 rank = mix64(c ^ salt);
        if (r > fav_rating || (r == fav_rating && rank > fav_rank)) {
            fav = c;
            fav_rating = r;
            fav_rank = rank;
        }
        // The rating first: the cluster's weight is a read far away in
        // memory, worth it only for a cluster that would be chosen.
        if (r < best_rating || (r == best_rating && (best == own || rank <= best_rank))) return;
        if ((*weight)[c] + wu > cap) return;
        {
            best = c;
            best_rating = r;
            best_rank = rank;
        }
    }
};

}  // namespace

void cluster_vertices(const WorkGraph& g, const ClusteringSettings& s, PodArray<u32>& cluster) {
    const u32 n = g.n;
    cluster.resize(n);
    for (u32 u = 0; u < n; ++u) cluster[u] = u;
    if (n == 0) return;
    PodArray<i64> weight(n);
    for (u32 u = 0; u < n; ++u) weight[u] = g.vwgt[u];
    PodArray<u32> favoured(n, kNone);
    PodArray<u32> order;
    degree_bucket_order(g, s.seed, order);
    // Whether a vertex is due in the next round, by its place in the order:
    // a round reads the flags in sequence instead of one vertex's flag at a
    // random place each.
    PodArray<u32> place(n);
    for (u64 i = 0; i < n; ++i) place[order[i]] = static_cast<u32>(i);
    PodArray<unsigned char> due(n, 0);
    RatingMap rating;
    rating.resize(n);
    const bool unit = g.unit_edges();
    const i64 cap = s.cap;
    const int rounds = s.rounds < 250 ? s.rounds : 250;
    Ticker tick;
    for (int round = 0; round < rounds; ++round) {
        const u64 salt = mix64(s.seed + 0x51ed27 + u64(round));
        u64 moved = 0;
        for (u64 i = 0; i < n; ++i) {
            if (round > 0 && due[i] != round) continue;
            const u32 u = order[i];
            const u64 b = g.begin(u), t = g.end(u);
            tick(t - b + 1);
            if (b == t) continue;
            const u32 own = cluster[u];
            Choice choice{own, g.vwgt[u], cap, salt, &weight, own};
            if (t - b <= kSmallDegree) {
                u32 keys[kSmallDegree];
                i64 values[kSmallDegree];
                u64 count = 0;
                for (u64 e = b; e < t; ++e) {
                    const u32 c = cluster[g.adjncy[e]];
                    const i64 w = unit ? 1 : g.adjwgt[e];
                    u64 j = 0;
                    while (j < count && keys[j] != c) ++j;
                    if (j == count) {
                        keys[count] = c;
                        values[count++] = w;
                    } else {
                        values[j] += w;
                    }
                }
                for (u64 j = 0; j < count; ++j) {
                    if (keys[j] == own) choice.best_rating = values[j];
                }
                for (u64 j = 0; j < count; ++j) choice.consider(keys[j], values[j]);
            } else {
                for (u64 e = b; e < t; ++e) rating.add(cluster[g.adjncy[e]], unit ? 1 : g.adjwgt[e]);
                choice.best_rating = rating.get(own);
                for (u32 c : rating.keys()) choice.consider(c, rating.get(c));
                rating.clear();
            }
            favoured[u] = choice.fav;
            const u32 best = choice.best;
            if (best == own) continue;
            weight[own] -= choice.wu;
            weight[best] += choice.wu;
            cluster[u] = best;
            ++moved;
            for (u64 e = b; e < t; ++e) due[place[g.adjncy[e]]] = static_cast<unsigned char>(round + 1);
        }
        if (moved * kQuietShare < n) break;
    }

    // Vertices left alone, grouped through the cluster they favour (or, for
    // those without neighbours, with each other).
    PodArray<u32> size(n, 0);
    for (u32 u = 0; u < n; ++u) ++size[cluster[u]];
    u64 alone = 0;
    for (u32 u = 0; u < n; ++u) alone += size[cluster[u]] == 1;
    if (alone * kLonelyShare <= n) return;
    PodArray<u32>& leader = place;  // reused: the group each favoured cluster gathers in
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
