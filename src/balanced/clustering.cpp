#include "balanced/clustering.h"

#include <algorithm>
#include <bit>

#include "balanced/random.h"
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

// A vertex's connections to its neighbouring clusters, added up: a short
// list by linear search (no read of a graph-sized array per entry, which
// on big graphs is a cache miss each), a long one in an open-addressing
// table of twice its length. No array of the graph's size either way.
class Ratings {
public:
    struct Pair {
        u32 cluster;
        i64 w;
    };

    // Adds up u's entries by the cluster of their neighbour.
    void collect(const WorkGraph& g, const PodArray<u32>& cluster, u32 u) {
        const u64 b = g.begin(u), t = g.end(u);
        const bool unit = g.unit_edges();
        count_ = 0;
        if (t - b <= kSmallDegree) {
            for (u64 e = b; e < t; ++e) {
                const u32 c = cluster[g.adjncy[e]];
                const i64 w = unit ? 1 : g.adjwgt[e];
                u64 j = 0;
                while (j < count_ && small_[j].cluster != c) ++j;
                if (j == count_) {
                    small_[count_++] = Pair{c, w};
                } else {
                    small_[j].w += w;
                }
            }
            list_ = small_;
            return;
        }
        const u64 size = std::bit_ceil(2 * (t - b));
        table_.assign(size, Pair{kNone, 0});
        long_.resize(t - b);
        for (u64 e = b; e < t; ++e) {
            const u32 c = cluster[g.adjncy[e]];
            u64 at = mix64(c) & (size - 1);
            while (table_[at].cluster != kNone && table_[at].cluster != c) at = (at + 1) & (size - 1);
            if (table_[at].cluster == kNone) {
                table_[at].cluster = c;
                long_[count_++].cluster = c;
            }
            table_[at].w += unit ? 1 : g.adjwgt[e];
        }
        // In the order first met, with their sums.
        for (u64 i = 0; i < count_; ++i) {
            u64 at = mix64(long_[i].cluster) & (size - 1);
            while (table_[at].cluster != long_[i].cluster) at = (at + 1) & (size - 1);
            long_[i].w = table_[at].w;
        }
        list_ = long_.data();
    }
    u64 count() const { return count_; }
    const Pair& operator[](u64 i) const { return list_[i]; }
    i64 of(u32 c) const {
        for (u64 i = 0; i < count_; ++i) {
            if (list_[i].cluster == c) return list_[i].w;
        }
        return 0;
    }

private:
    Pair small_[kSmallDegree];
    PodArray<Pair> long_;
    PodArray<Pair> table_;
    const Pair* list_ = small_;
    u64 count_ = 0;
};

}  // namespace

void cluster_vertices(const WorkGraph& g, const ClusteringSettings& s, PodArray<u32>& cluster) {
    const u32 n = g.n;
    cluster.resize(n);
    for (u32 u = 0; u < n; ++u) cluster[u] = u;
    if (n == 0) return;
    PodArray<i64> weight(n);
    for (u32 u = 0; u < n; ++u) weight[u] = g.vwgt[u];
    PodArray<u32> order;
    degree_bucket_order(g, s.seed, order);
    // Whether a vertex is due in the next round, by its place in the order:
    // a round reads the flags in sequence instead of one vertex's flag at a
    // random place each.
    PodArray<u32> place(n);
    for (u64 i = 0; i < n; ++i) place[order[i]] = static_cast<u32>(i);
    PodArray<unsigned char> due(n, 0);
    Ratings ratings;
    const i64 cap = s.cap;
    const int rounds = s.rounds < 250 ? s.rounds : 250;
    u64 salt = 0;
    Ticker tick;
    for (int round = 0; round < rounds; ++round) {
        salt = mix64(s.seed + 0x51ed27 + u64(round));
        u64 moved = 0;
        for (u64 i = 0; i < n; ++i) {
            if (round > 0 && due[i] != round) continue;
            const u32 u = order[i];
            const u64 b = g.begin(u), t = g.end(u);
            tick(t - b + 1);
            if (b == t) continue;
            const u32 own = cluster[u];
            Choice choice{own, g.vwgt[u], cap, salt, &weight, own};
            ratings.collect(g, cluster, u);
            choice.best_rating = ratings.of(own);
            for (u64 j = 0; j < ratings.count(); ++j) choice.consider(ratings[j].cluster, ratings[j].w);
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
    due.release();

    // Vertices left alone, grouped through the cluster they favour (the
    // one they are most strongly connected to, whatever its weight), or,
    // for those without neighbours, with each other.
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
        tick(g.degree(u) + 1);
        u32* slot = &isolated_leader;
        if (g.degree(u) > 0) {
            Choice choice{own, g.vwgt[u], cap, salt, &weight, own};
            ratings.collect(g, cluster, u);
            for (u64 j = 0; j < ratings.count(); ++j) choice.consider(ratings[j].cluster, ratings[j].w);
            if (choice.fav == kNone) continue;
            slot = &leader[choice.fav];
        }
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
