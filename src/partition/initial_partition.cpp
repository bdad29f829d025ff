#include "partition/initial_partition.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>

#include "cancel.h"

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

struct Candidate {
    i64 conn;
    u64 v;
    // Max-heap order: greater connection first, then lower id.
    bool operator<(const Candidate& o) const { return conn != o.conn ? conn < o.conn : v > o.v; }
};

// The state of one growth run, reused from run to run.
struct Growth {
    std::vector<i64> conn;
    std::vector<unsigned char> inside;
    std::vector<Candidate> heap;      // outside vertices with a connection other than 0, some stale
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
i64 grow(const Graph& g, const Reverse& rev, u64 seed, i64 target, std::vector<u64>& part, Growth& s) {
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
        tick(rev.start[x + 1] - rev.start[x] + (g.xadj[x + 1] - g.xadj[x]) + 16);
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
        for (u64 i = rev.start[x], end = rev.start[x + 1]; i < end; ++i) {
            const u64 v = rev.from[i];
            if (v == x) continue;
            const i64 w = rev.weight[i];
            if (s.inside[v]) {
                s.cut -= w;
            } else {
                s.cut += w;
                set_conn(v, s.conn[v] + w);
            }
        }
    };
    auto top_nonzero = [&]() -> const Candidate* {
        while (!s.heap.empty()) {
            const Candidate& c = s.heap.front();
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
        const Candidate* top = top_nonzero();
        u64 chosen = kNone;
        if (top != nullptr && top->conn > 0) {
            chosen = top->v;
        } else if (const u64 z = lowest_zero(); z != kNone) {
            chosen = z;  // connection 0 beats every negative one
        } else if (top != nullptr && top->conn >= -1) {
            chosen = top->v;
        }
        if (chosen == kNone) break;
        weight += g.vertex_weight(chosen);
        join(chosen);
    }
    return static_cast<i64>(s.cut / 2);
}

// Recursive bisection of a graph without entries, whose vertices are
// `first` .. `last` - 1 of `weights` (unit weights when null): every growth
// run cuts 0, so the one from seed 0 wins, and it takes vertices in id
// order; both sides are again without entries.
void partition_edgeless(const i64* weights, u64 first, u64 last, u64 nparts, u64 base, u64* out) {
    const u64 n = last - first;
    if (n == 0) return;
    if (nparts < 2) {
        std::fill(out + first, out + last, base);
        return;
    }
    u64 split = first + 1;
    if (n == 1) {
        split = last;
    } else if (weights == nullptr) {
        split = first + std::max<u64>(1, n / 2);
    } else {
        i64 total = 0;
        for (u64 v = first; v < last; ++v) total += weights[v];
        const i64 target = total / 2;
        i64 sum = weights[first];
        while (sum < target && split < last) sum += weights[split++];
    }
    if (nparts == 2) {
        std::fill(out + first, out + split, base);
        std::fill(out + split, out + last, base + 1);
        return;
    }
    const u64 k0 = nparts / 2;
    partition_edgeless(weights, first, split, k0, base, out);
    partition_edgeless(weights, split, last, nparts - k0, base + k0, out);
}

bool edgeless(const Graph& g) {
    for (u64 v = 0; v < g.n; ++v) {
        if (g.xadj[v + 1] != g.xadj[v]) return false;
    }
    return true;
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
    const Reverse rev = reverse_entries(g);
    std::vector<u64> best(n, 0);
    i64 best_cut = std::numeric_limits<i64>::max();
    std::vector<u64> part(n);
    Growth state;
    for (const u64 seed : seeds) {
        const i64 cut = grow(g, rev, seed, target, part, state);
        if (cut < best_cut) {
            best_cut = cut;
            best.swap(part);
        }
    }
    return best;
}

Graph build_subgraph(const Graph& g, const std::vector<u64>& vertices) {
    Graph s;
    const u64 len = vertices.size();
    s.n = len;
    s.xadj.assign(len + 1, 0);
    if (len == 0) return s;
    std::vector<u64> pos(g.n, kNone);
    for (u64 i = 0; i < len; ++i) at(pos, vertices[i], "vertex") = i;
    s.vwgt.reserve(len);
    for (u64 i = 0; i < len; ++i) {
        const u64 v = vertices[i];
        s.vwgt.push_back(g.vertex_weight(v));
        for (u64 e = g.xadj[v], end = g.xadj[v + 1]; e < end; ++e) {
            const u64 j = pos[g.adjncy[e]];
            if (j == kNone) continue;
            s.adjncy.push_back(j);
            s.adjwgt.push_back(g.edge_weight(e));
        }
        s.xadj[i + 1] = s.adjncy.size();
    }
    return s;
}

std::vector<u64> initial_partition(const Graph& g, u64 nparts) {
    const u64 n = g.n;
    if (nparts < 2 || n == 0) return std::vector<u64>(n, 0);
    if (edgeless(g)) {
        if (!g.vwgt.empty() && g.vwgt.size() < n) fail_index("vwgt", g.vwgt.size(), g.vwgt.size());
        std::vector<u64> part(n);
        partition_edgeless(g.vwgt.empty() ? nullptr : g.vwgt.data(), 0, n, nparts, 0, part.data());
        return part;
    }
    std::vector<u64> bis = initial_bisection(g);
    if (nparts == 2) return bis;
    std::vector<u64> side0, side1;
    for (u64 v = 0; v < n; ++v) (bis[v] == 0 ? side0 : side1).push_back(v);
    bis = {};
    const u64 k0 = nparts / 2;
    const u64 k1 = nparts - k0;
    std::vector<u64> merged(n, 0);
    // One subgraph at a time: the result does not depend on both existing at
    // once, and this halves the memory held across the recursion.
    {
        const Graph g0 = build_subgraph(g, side0);
        const std::vector<u64> p0 = initial_partition(g0, k0);
        for (u64 i = 0; i < side0.size(); ++i) merged[side0[i]] = at(p0, i, "part");
    }
    {
        const Graph g1 = build_subgraph(g, side1);
        const std::vector<u64> p1 = initial_partition(g1, k1);
        for (u64 i = 0; i < side1.size(); ++i) merged[side1[i]] = k0 + at(p1, i, "part");
    }
    return merged;
}

}  // namespace dravik
