/*
 * Two-way FM refinement. State keeps each vertex's connection to its own side and to the other
 * side, one heap per side of vertices with external connection keyed by external minus internal,
 * and a per-pass stamp on moved vertices. Each pass moves the best vertex off the side lying
 * further above its share, logs the move, remembers the prefix with the least overload and then
 * the least cut, and undoes the moves past it. The function returns how much the cut shrank.
 */
#include "balanced/two_way_fm.h"

#include <algorithm>

#include "balanced/move_heap.h"
#include "base/cancel.h"

namespace dravik::balanced {

namespace {

struct State {
    PodArray<i64> internal;  // connection to the own side
    PodArray<i64> external;  // connection to the other side
    MoveHeap heap[2];
    PodArray<u32> moved;
};

// Moves u across and updates the connections of its neighbours; those not
// moved in this pass are queued or updated (`queue`).
void cross(const WorkGraph& g, Parts& p, State& st, u32 u, u32 stamp, bool queue) {
    // u's sides flip, so its two connections trade places.
    const u32 to = 1 - p.of[u];
    move_vertex(g, p, u, to);
    std::swap(st.internal[u], st.external[u]);
    const bool unit = g.unit_edges();
    for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
        const u32 v = g.adjncy[e];
        const i64 w = unit ? 1 : g.adjwgt[e];
        if (p.of[v] == to) {
            st.internal[v] += w;
            st.external[v] -= w;
        } else {
            st.internal[v] -= w;
            st.external[v] += w;
        }
        // Each vertex moves at most once per pass, so vertices already moved are not queued again.
        // During rollback (queue false) only the connections are updated, because the heaps are
        // cleared afterwards.
        if (!queue || st.moved[v] == stamp) continue;
        // The key is the gain. Example: internal 3 and external 5 give 2. A vertex with no
        // external connection cannot lower the cut, so it leaves the heap.
        if (st.external[v] > 0) {
            st.heap[p.of[v]].push_or_update(v, st.external[v] - st.internal[v]);
        } else {
            st.heap[p.of[v]].remove(v);
        }
    }
}

// Total excess over the limits: 0 when both sides fit.
i64 overload(const Parts& p) {
    return std::max<i64>(p.weight[0] - p.limit[0], 0) + std::max<i64>(p.weight[1] - p.limit[1], 0);
}

}  // namespace

i64 two_way_fm(const WorkGraph& g, Parts& p, const TwoWaySettings& s) {
    const u32 n = g.n;
    if (n == 0) return 0;
    State st;
    st.internal.resize(n);
    st.external.resize(n);
    st.moved.assign(n, 0);
    st.heap[0].resize(n);
    st.heap[1].resize(n);
    const bool unit = g.unit_edges();
    i64 cut2 = 0;  // twice the cut
    Ticker tick;
    for (u32 u = 0; u < n; ++u) {
        // With unit edges and no border flag, every neighbour is on the same side, so internal
        // equals the degree and the scan is skipped.
        if (unit && !may_border(p, u)) {
            // Every neighbour on its own side.
            st.internal[u] = static_cast<i64>(g.degree(u));
            st.external[u] = 0;
            continue;
        }
        i64 in = 0, ex = 0;
        for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
            const i64 w = unit ? 1 : g.adjwgt[e];
            if (p.of[g.adjncy[e]] == p.of[u]) {
                in += w;
            } else {
                ex += w;
            }
        }
        st.internal[u] = in;
        st.external[u] = ex;
        // Each cut edge is counted from both ends, hence twice the cut.
        cut2 += ex;
        tick(g.degree(u) + 1);
    }
    // The sides' shares, in the ratio of their limits: the balance point the
    // steps turn around.
    const __int128 both = static_cast<__int128>(p.limit[0]) + p.limit[1];
    // Example: total 100 and limits 60 and 40 give shares of 60 and 40.
    const i64 share0 = both <= 0 ? 0 : static_cast<i64>(static_cast<__int128>(g.total_weight) * p.limit[0] / both);
    const i64 share1 = g.total_weight - share0;
    PodArray<u32> log;
    i64 cut = cut2 / 2;
    const i64 start = cut;
    // The larger of the fixed patience and n / patience_share.
    const u64 patience = std::max<u64>(s.patience, s.patience_share == 0 ? 0 : n / s.patience_share);
    for (int pass = 0; pass < s.passes; ++pass) {
        // A new stamp each pass means moved never has to be reset.
        const u32 stamp = u32(pass + 1);
        for (u32 u = 0; u < n; ++u) {
            if (st.external[u] > 0) st.heap[p.of[u]].push_or_update(u, st.external[u] - st.internal[u]);
        }
        tick(n);
        const i64 pass_start = cut;
        i64 current = cut, best = cut, best_over = overload(p);
        u64 best_length = 0;
        u32 fruitless = 0;
        for (;;) {
            // Take from the side further above its share, or from the other side if that heap is
            // empty.
            u32 from = (p.weight[0] - share0 > p.weight[1] - share1) ? 0 : 1;
            if (st.heap[from].empty()) from = 1 - from;
            if (st.heap[from].empty()) break;
            const u32 u = st.heap[from].top();
            const i64 gain = st.heap[from].top_key();
            st.heap[from].pop();
            // A vertex that does not fit is dropped for now; a neighbour's later move may queue it
            // again.
            if (!fits(g, p, u, 1 - from)) continue;
            st.moved[u] = stamp;
            cross(g, p, st, u, stamp, true);
            tick(g.degree(u) + 16);
            log.push_back(u);
            current -= gain;
            const i64 over = overload(p);
            // Less overload wins over a smaller cut, so a prefix that raises the cut is kept if it
            // reduces overload.
            if (over < best_over || (over == best_over && current < best)) {
                best = current;
                best_over = over;
                best_length = log.size();
                fruitless = 0;
            } else if (++fruitless >= patience) {
                break;
            }
        }
        // Undo in reverse order so each cross restores the exact connections.
        while (log.size() > best_length) {
            const u32 u = log.back();
            log.resize(log.size() - 1);
            cross(g, p, st, u, stamp, false);
        }
        log.clear();
        st.heap[0].clear();
        st.heap[1].clear();
        cut = best;
        // Stop once a pass fails to lower the cut, including a pass that traded cut for balance.
        if (cut >= pass_start) break;
    }
    return start - cut;
}

}  // namespace dravik::balanced
