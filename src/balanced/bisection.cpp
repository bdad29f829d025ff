/*
 * Bisects a small graph into sides 0 and 1 by several tries. Each try puts every vertex on side 1
 * and grows side 0 toward a weight target. It then rebalances and runs two-way FM. The best try's
 * sides are kept. A fixed shuffled order, seeded from the settings, drives restarts and seed
 * picks.
 */
#include "balanced/bisection.h"

#include "balanced/move_heap.h"
#include "balanced/parts.h"
#include "balanced/random.h"
#include "balanced/rebalance.h"
#include "base/cancel.h"

namespace dravik::balanced {

namespace {

// The vertex breadth-first search from `start` reaches last (within its
// component).
u32 farthest(const WorkGraph& g, u32 start, PodArray<u32>& queue, PodArray<u32>& seen, u32 stamp) {
    // Stamps in seen stand in for clearing it: a vertex counts as reached only if it holds this
    // call's stamp.
    queue.clear();
    queue.push_back(start);
    seen[start] = stamp;
    u32 last = start;
    Ticker tick;
    for (u64 head = 0; head < queue.size(); ++head) {
        const u32 u = queue[head];
        last = u;
        tick(g.degree(u) + 1);
        for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
            const u32 v = g.adjncy[e];
            if (seen[v] == stamp) continue;
            seen[v] = stamp;
            queue.push_back(v);
        }
    }
    return last;
}

struct Growth {
    MoveHeap heap;
    PodArray<i64> gain;    // connection to side 0 less connection to side 1
    PodArray<i64> degree;  // weighted degree
    PodArray<u32> order;   // where growth restarts
};

// Grows side 0 of p (everything on side 1 at first) from `seed`.
void grow(const WorkGraph& g, Parts& p, Growth& w, u32 seed, i64 target) {
    const u32 n = g.n;
    // With everything on side 1, a vertex's gain is minus its weighted degree: no connection to
    // side 0, all of it to side 1.
    for (u32 u = 0; u < n; ++u) w.gain[u] = -w.degree[u];
    w.heap.clear();
    w.heap.push_or_update(seed, w.gain[seed]);
    u64 restart = 0;
    const bool unit = g.unit_edges();
    Ticker tick;
    while (p.weight[0] < target) {
        if (w.heap.empty()) {
            while (restart < n && p.of[w.order[restart]] == 0) ++restart;
            if (restart == n) break;
            const u32 r = w.order[restart++];
            w.heap.push_or_update(r, w.gain[r]);
        }
        const u32 u = w.heap.top();
        w.heap.pop();
        // Passes over a vertex that is already on side 0 or that would take side 0 past its limit.
        if (p.of[u] == 0 || !fits(g, p, u, 0)) continue;
        move_vertex(g, p, u, 0);
        tick(g.degree(u) + 16);
        for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
            const u32 v = g.adjncy[e];
            if (p.of[v] == 0) continue;
            // Moving u to side 0 raises v's connection to side 0 by the edge weight and lowers its
            // connection to side 1 by the same, so the gain rises by twice that weight.
            w.gain[v] += 2 * (unit ? 1 : g.adjwgt[e]);
            w.heap.push_or_update(v, w.gain[v]);
        }
    }
    w.heap.clear();
}

}  // namespace

void flat_bisection(const WorkGraph& g, i64 limit0, i64 limit1, const BisectionSettings& s, PodArray<u32>& side) {
    const u32 n = g.n;
    side.assign(n, 0);
    if (n == 0) return;
    const i64 total = g.total_weight;
    const __int128 both = static_cast<__int128>(limit0) + limit1;
    // Side 0's share of the total, in 128 bits so the product cannot overflow: total 100 with
    // limits 60 and 40 gives 60. Limits summing to zero or less give 0.
    const i64 target = both <= 0 ? 0 : static_cast<i64>(static_cast<__int128>(total) * limit0 / both);

    Growth w;
    w.heap.resize(n);
    w.gain.resize(n);
    w.degree.resize(n);
    for (u32 u = 0; u < n; ++u) {
        i64 d = 0;
        for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) d += g.ew(e);
        w.degree[u] = d;
    }
    w.order.resize(n);
    for (u32 u = 0; u < n; ++u) w.order[u] = u;
    Stream stream(mix64(s.seed ^ 0xb15ec7));
    shuffle(w.order.data(), n, stream);

    PodArray<u32> queue, seen(n, 0);
    Parts p;
    p.k = 2;
    p.limit.resize(2);
    p.limit[0] = limit0;
    p.limit[1] = limit1;
    bool have = false;
    i64 best_over = 0, best_cut = 0;
    for (u32 t = 0; t < s.tries; ++t) {
        u32 seed = w.order[stream.below(n)];
        // The first try runs breadth-first search twice, using stamps 1 and 2 so the second search
        // sees nothing from the first.
        if (t == 0) seed = farthest(g, farthest(g, seed, queue, seen, 1), queue, seen, 2);
        p.of.assign(n, 1);
        p.weight.resize(2);
        p.weight[0] = 0;
        p.weight[1] = total;
        grow(g, p, w, seed, target);
        rebalance(g, p);
        two_way_fm(g, p, s.fm);
        const i64 over = std::max<i64>(p.weight[0] - limit0, 0) + std::max<i64>(p.weight[1] - limit1, 0);
        const i64 cut = cut_of(g, p.of);
        // Less total excess over the limits wins first; the smaller cut then breaks ties.
        if (!have || over < best_over || (over == best_over && cut < best_cut)) {
            have = true;
            best_over = over;
            best_cut = cut;
            side = p.of;
        }
        // Stops early once a try fits both limits with a cut of zero, since no later try can beat
        // it.
        if (have && best_over == 0 && best_cut == 0) break;
    }
}

}  // namespace dravik::balanced
