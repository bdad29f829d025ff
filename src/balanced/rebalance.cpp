#include "balanced/rebalance.h"

#include <limits>

#include "balanced/move_heap.h"
#include "balanced/moves.h"
#include "base/cancel.h"

namespace dravik::balanced {

namespace {

// The lightest part other than `own` with room for u, or kNone.
u32 lightest_with_room(const WorkGraph& g, const Parts& p, u32 u) {
    u32 best = kNone;
    for (u32 q = 0; q < p.k; ++q) {
        if (q == p.of[u] || !fits(g, p, u, q)) continue;
        if (best == kNone || p.weight[q] < p.weight[best]) best = q;
    }
    return best;
}

// The move rebalancing would make for u, and its key: gains scaled by the
// weight moved (a loss spread over more weight is a smaller loss per unit).
Move rebalancing_move(const WorkGraph& g, const Parts& p, RatingMap& conn, u32 u) {
    connect(g, p, conn, u);
    Move m = pick_move(g, p, conn, u);
    if (m.to == kNone) {
        const u32 q = lightest_with_room(g, p, u);
        if (q != kNone) m = Move{q, conn.get(q) - conn.get(p.of[u])};
    }
    conn.clear();
    return m;
}

i64 key_of(const WorkGraph& g, u32 u, i64 gain) {
    const i64 w = g.vwgt[u] > 0 ? g.vwgt[u] : 1;
    // A gain is at most the graph's entry total, a weight at most the
    // vertex total; their product is taken in 128 bits and clamped.
    if (gain >= 0) {
        const __int128 k = static_cast<__int128>(gain) * w;
        return k > std::numeric_limits<i64>::max() ? std::numeric_limits<i64>::max() : static_cast<i64>(k);
    }
    return gain / w - (gain % w != 0 ? 1 : 0);
}

}  // namespace

void rebalance(const WorkGraph& g, Parts& p) {
    if (!overloaded(p)) return;
    const u32 n = g.n;
    MoveHeap heap;
    heap.resize(n);
    RatingMap conn;
    conn.resize(p.k);
    Ticker tick;
    const auto consider = [&](u32 u) {
        if (p.weight[p.of[u]] <= p.limit[p.of[u]]) {
            heap.remove(u);
            return;
        }
        const Move m = rebalancing_move(g, p, conn, u);
        tick(g.degree(u) + 16);
        if (m.to == kNone) {
            heap.remove(u);
        } else {
            heap.push_or_update(u, key_of(g, u, m.gain));
        }
    };
    for (u32 u = 0; u < n; ++u) {
        if (p.weight[p.of[u]] > p.limit[p.of[u]]) consider(u);
    }
    while (!heap.empty() && overloaded(p)) {
        const u32 u = heap.top();
        const i64 key = heap.top_key();
        heap.pop();
        if (p.weight[p.of[u]] <= p.limit[p.of[u]]) continue;
        const Move m = rebalancing_move(g, p, conn, u);
        tick(g.degree(u) + 16);
        if (m.to == kNone) continue;
        const i64 fresh = key_of(g, u, m.gain);
        if (fresh < key) {
            heap.push_or_update(u, fresh);
            continue;
        }
        move_vertex(g, p, u, m.to);
        for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
            const u32 v = g.adjncy[e];
            if (heap.contains(v) || p.weight[p.of[v]] > p.limit[p.of[v]]) consider(v);
        }
    }
    if (!overloaded(p)) return;
    // Nothing fits anywhere any more: lower the heaviest part while a
    // vertex of it makes the lightest part less heavy than it was.
    for (;;) {
        u32 heavy = 0, light = 0;
        for (u32 q = 1; q < p.k; ++q) {
            if (p.weight[q] > p.weight[heavy]) heavy = q;
            if (p.weight[q] < p.weight[light]) light = q;
        }
        u32 pick = kNone;
        for (u32 u = 0; u < n; ++u) {
            if (p.of[u] != heavy) continue;
            if (p.weight[light] + g.vwgt[u] >= p.weight[heavy]) continue;
            if (pick == kNone || g.vwgt[u] > g.vwgt[pick]) pick = u;
        }
        tick(n);
        if (pick == kNone) return;
        move_vertex(g, p, pick, light);
    }
}

}  // namespace dravik::balanced
