// Greedy bisection from several seeds. The plain form grows side 0 one
// vertex at a time, each step scanning every outside vertex for the one most
// strongly connected to side 0 (lowest id on ties, connection at least -1),
// and measures each run's cut at the end. Here the connections are kept up
// to date as vertices join (through the transposed entries, so asymmetric
// graphs are served too), the outside vertices of non-zero connection sit in
// a max-heap ordered like the scan (stale entries skipped), the lowest one
// of connection 0 is found by a cursor that only moves up, and the cut is
// kept while growing. The choice at every step is the scan's; the seed list
// is the plain one (a partial sort picks the stable sort's first entries).
#include "partition/initial_partition.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "base/cancel.h"
#include "graph/transpose.h"
#include "graph/view.h"

namespace dravik {

namespace {

constexpr u64 kNone = std::numeric_limits<u64>::max();

std::vector<u64> seed_list(const Graph& g) {
    const u64 n = g.n;
    std::vector<i64> wdeg(n);
    for (u64 v = 0; v < n; ++v) wdeg[v] = g.weighted_degree(v);
    // Stable order by non-increasing weighted degree: equal keys keep
    // ascending ids, so (key desc, id asc) is a strict order and a partial
    // sort picks exactly the stable sort's first entries.
    std::vector<u64> order(n);
    for (u64 v = 0; v < n; ++v) order[v] = v;
    const u64 take = std::min<u64>(4, n);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(take), order.end(),
                      [&](u64 a, u64 b) { return wdeg[a] != wdeg[b] ? wdeg[a] > wdeg[b] : a < b; });
    std::vector<u64> seeds = {0, n / 2, n - 1};
    seeds.insert(seeds.end(), order.begin(), order.begin() + static_cast<std::ptrdiff_t>(take));
    std::sort(seeds.begin(), seeds.end());
    seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
    return seeds;
}

struct Outside {
    i64 conn;
    u64 v;
    // Max-heap order: greater connection first, then lower id.
    bool operator<(const Outside& o) const { return conn != o.conn ? conn < o.conn : v > o.v; }
};

// The state of one growth run, reused from run to run.
struct Growth {
    std::vector<i64> conn;
    std::vector<unsigned char> inside;
    std::vector<Outside> heap;      // outside vertices with a connection other than 0, some stale
    std::vector<u64> zeros;           // min-heap: below the cursor, back to connection 0
    u64 cursor = 0;                   // every outside vertex below it has a connection other than 0
    __int128 cut = 0;                 // sum of the entries between the sides (each edge twice)
};

// One growth run from `seed`, side 0 written into `part`; returns the run's
// edge cut. The choice at every step is the outside vertex of greatest
// connection to side 0, lowest id on ties. Vertices with connection 0 are
// not kept in the heap: the lowest of them is found by a cursor that only
// moves up (and a small heap for the rare vertex whose connection returns
// to 0 below it, with weights of both signs).
i64 grow(const Graph& g, const Transposed<>& transposed, u64 seed, i64 target, std::vector<u64>& part, Growth& s) {
    const u64 n = g.n;
    std::fill(part.begin(), part.end(), 1);
    s.conn.assign(n, 0);
    s.inside.assign(n, 0);
    s.heap.clear();
    s.zeros.clear();
    s.cursor = 0;
    s.cut = 0;
    Ticker tick;
    const bool ew = !g.adjwgt.empty();
    auto set_conn = [&](u64 v, i64 c) {
        s.conn[v] = c;
        if (c != 0) {
            s.heap.push_back({c, v});
            std::push_heap(s.heap.begin(), s.heap.end());
        } else if (v < s.cursor) {
            s.zeros.push_back(v);
            std::push_heap(s.zeros.begin(), s.zeros.end(), std::greater<u64>());
        }
    };
    auto join = [&](u64 x) {
        tick(transposed.start[x + 1] - transposed.start[x] + (g.xadj[x + 1] - g.xadj[x]) + 16);
        s.inside[x] = 1;
        part[x] = 0;
        // Entries leaving x now cross unless they reach side 0; entries
        // reaching x likewise.
        for (u64 e = g.xadj[x], end = g.xadj[x + 1]; e < end; ++e) {
            const u64 v = g.adjncy[e];
            if (v == x) continue;
            const i64 w = ew ? g.adjwgt[e] : 1;
            s.cut += s.inside[v] ? -w : w;
        }
        for (u64 i = transposed.start[x], end = transposed.start[x + 1]; i < end; ++i) {
            const u64 v = transposed.from[i];
            if (v == x) continue;
            const i64 w = transposed.weight[i];
            if (s.inside[v]) {
                s.cut -= w;
            } else {
                s.cut += w;
                set_conn(v, s.conn[v] + w);
            }
        }
    };
    auto top_nonzero = [&]() -> const Outside* {
        while (!s.heap.empty()) {
            const Outside& c = s.heap.front();
            if (!s.inside[c.v] && s.conn[c.v] == c.conn) return &c;
            std::pop_heap(s.heap.begin(), s.heap.end());
            s.heap.pop_back();
        }
        return nullptr;
    };
    auto lowest_zero = [&]() -> u64 {
        while (!s.zeros.empty()) {
            const u64 z = s.zeros.front();
            if (!s.inside[z] && s.conn[z] == 0) break;
            std::pop_heap(s.zeros.begin(), s.zeros.end(), std::greater<u64>());
            s.zeros.pop_back();
        }
        while (s.cursor < n && (s.inside[s.cursor] || s.conn[s.cursor] != 0)) ++s.cursor;
        u64 best = s.cursor < n ? s.cursor : kNone;
        if (!s.zeros.empty()) best = std::min(best, s.zeros.front());
        return best;
    };
    i64 weight = g.vertex_weight(seed);
    join(seed);
    while (weight < target) {
        const Outside* top = top_nonzero();
        u64 chosen = kNone;
        if (top != nullptr && top->conn > 0) {
            chosen = top->v;
        } else if (const u64 z = lowest_zero(); z != kNone) {
            chosen = z;  // connection 0 beats every negative one
        } else if (top != nullptr && top->conn >= -1) {
            // Only negative connections are left. The choice starts from a
            // best connection of -1 that a vertex must reach (the first one
            // visited may equal it), so a connection of -1 still joins and
            // anything lower ends the growth.
            chosen = top->v;
        }
        if (chosen == kNone) break;
        weight += g.vertex_weight(chosen);
        join(chosen);
    }
    return static_cast<i64>(s.cut / 2);
}

}  // namespace

std::vector<u64> initial_bisection(const Graph& g) {
    const u64 n = g.n;
    if (n == 0) return {};
    if (n == 1) return {0};
    i64 total = 0;
    for (u64 v = 0; v < n; ++v) total += g.vertex_weight(v);
    const i64 target = total / 2;
    const std::vector<u64> seeds = seed_list(g);
    const Transposed transposed = transpose(view_of(g));
    std::vector<u64> best(n, 0);
    i64 best_cut = std::numeric_limits<i64>::max();
    std::vector<u64> part(n);
    Growth state;
    for (const u64 seed : seeds) {
        const i64 cut = grow(g, transposed, seed, target, part, state);
        if (cut < best_cut) {
            best_cut = cut;
            best.swap(part);
        }
    }
    return best;
}

}  // namespace dravik
