#include "graph/graph.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "cancel.h"

namespace dravik {

void fail_index(const char* what, u64 index, u64 length) {
    throw InternalFailure("index " + std::to_string(index) + " out of range for " + what +
                          " of length " + std::to_string(length));
}

void fail_overflow(const char* what) {
    throw InternalFailure(std::string(what) + " overflows the signed 64-bit range");
}

std::string n_plus_one_text(u64 n) {
    if (n == std::numeric_limits<u64>::max()) return "18446744073709551616";
    return std::to_string(n + 1);
}

i64 Graph::weighted_degree(u64 u) const {
    const u64 s = at(xadj, u, "xadj");
    const u64 t = at(xadj, u + 1, "xadj");
    if (adjwgt.empty()) return static_cast<i64>(t - s);
    if (s > t || t > adjwgt.size()) {
        throw InternalFailure("adjacency range [" + std::to_string(s) + ", " + std::to_string(t) +
                              ") of vertex " + std::to_string(u) + " does not fit adjwgt of length " +
                              std::to_string(adjwgt.size()));
    }
    i64 sum = 0;
    for (u64 e = s; e < t; ++e) sum = add_checked(sum, adjwgt[e], "weighted degree");
    return sum;
}

Graph new_graph(u64 n, std::vector<u64> xadj, std::vector<u64> adjncy) {
    if (n == std::numeric_limits<u64>::max() || xadj.size() != n + 1) {
        throw InternalFailure("xadj must have length n + 1 (" + n_plus_one_text(n) + "), got " +
                              std::to_string(xadj.size()));
    }
    Graph g;
    g.n = n;
    g.xadj = std::move(xadj);
    g.adjncy = std::move(adjncy);
    return g;
}

Graph with_adjwgt(Graph g, std::vector<i64> adjwgt) {
    if (adjwgt.size() != g.adjncy.size()) {
        throw InternalFailure("adjwgt must have the same length as adjncy (" +
                              std::to_string(g.adjncy.size()) + "), got " +
                              std::to_string(adjwgt.size()));
    }
    g.adjwgt = std::move(adjwgt);
    return g;
}

Graph with_vwgt(Graph g, std::vector<i64> vwgt) {
    if (vwgt.size() != g.n) {
        throw InternalFailure("vwgt must have length n (" + std::to_string(g.n) + "), got " +
                              std::to_string(vwgt.size()));
    }
    g.vwgt = std::move(vwgt);
    return g;
}

Graph clone(const Graph& g) { return g; }

i64 edge_cut(const Graph& g, std::span<const u64> part) {
    // Summed in 128 bits: only the halved total has to fit in 64 bits, so a
    // cut of 2^62 made of two entries of 2^62 each is measured, not refused.
    __int128 sum = 0;
    Ticker tick;
    for (u64 u = 0; u < g.n; ++u) {
        const u64 deg = g.degree(u);
        tick(deg + 1);
        if (deg == 0) continue;
        const u64 base = g.xadj[u];
        for (u64 i = 0; i < deg; ++i) {
            const u64 e = base + i;
            const u64 v = at(g.adjncy, e, "adjncy");
            if (at(part, u, "part") != at(part, v, "part")) {
                sum += g.edge_weight(e);
            }
        }
    }
    const __int128 half = sum / 2;
    if (half > std::numeric_limits<i64>::max() || half < std::numeric_limits<i64>::min()) {
        fail_overflow("edge cut");
    }
    return static_cast<i64>(half);
}

Reverse reverse_entries(const Graph& g) {
    Reverse r;
    r.start.assign(g.n + 1, 0);
    for (u64 v = 0; v < g.n; ++v) {
        for (u64 e = g.xadj[v], end = g.xadj[v + 1]; e < end; ++e) ++r.start[g.adjncy[e] + 1];
    }
    for (u64 x = 0; x < g.n; ++x) r.start[x + 1] += r.start[x];
    r.from.resize(r.start[g.n]);
    r.weight.resize(r.start[g.n]);
    std::vector<u64> fill(r.start.begin(), r.start.end() - 1);
    for (u64 v = 0; v < g.n; ++v) {
        for (u64 e = g.xadj[v], end = g.xadj[v + 1]; e < end; ++e) {
            const u64 slot = fill[g.adjncy[e]]++;
            r.from[slot] = v;
            r.weight[slot] = g.edge_weight(e);
        }
    }
    return r;
}

namespace {

// Symmetry of lists sorted by (neighbour, weight): the partner of entry
// u -> v (v > u) is the first entry of v not yet matched, since going through
// u in increasing order consumes v's entries towards lower vertices in their
// own order; repeated entries pair up in weight order. One cursor per
// vertex. `key(e)` gives entry e's (neighbour, weight) and `make(v, w)` the
// key of an entry towards v of weight w.
template <class Key, class KeyOf, class Make, class Id>
bool symmetric_sorted(const Graph& g, KeyOf key, Make make, Id id) {
    std::vector<u64> cursor(g.xadj.begin(), g.xadj.end() - 1);
    Ticker tick;
    for (u64 u = 0; u < g.n; ++u) {
        const u64 end = g.xadj[u + 1];
        tick(end - cursor[u] + 1);
        // Entries towards lower vertices must all have been matched already.
        u64 e = cursor[u];
        if (e < end && id(key(e)) < u) return false;
        for (; e < end; ++e) {
            const Key k = key(e);
            const u64 v = id(k);
            if (v == u) continue;  // a self loop is its own partner
            const u64 c = cursor[v];
            if (c >= g.xadj[v + 1] || key(c) != make(u, k)) return false;
            cursor[v] = c + 1;
        }
    }
    return true;
}

template <class T>
void sort_range(T* first, T* last) {
    if (last - first <= 16) {
        for (T* i = first + 1; i < last; ++i) {
            const T x = *i;
            T* j = i;
            while (j > first && *(j - 1) > x) {
                *j = *(j - 1);
                --j;
            }
            *j = x;
        }
    } else {
        std::sort(first, last);
    }
}

}  // namespace

bool strictly_ascending_without_loops(const Graph& g) {
    Ticker tick;
    for (u64 u = 0; u < g.n; ++u) {
        const u64 s = g.xadj[u], t = g.xadj[u + 1];
        tick(t - s + 1);
        for (u64 e = s; e < t; ++e) {
            if (g.adjncy[e] == u || (e > s && g.adjncy[e - 1] >= g.adjncy[e])) return false;
        }
    }
    return true;
}

bool is_symmetric(const Graph& g) {
    const bool ew = !g.adjwgt.empty();
    const u64 m = g.adjncy.size();
    // In place when every list is already sorted by (neighbour, weight).
    bool sorted = true;
    Ticker tick;
    for (u64 u = 0; u < g.n && sorted; ++u) {
        tick(g.xadj[u + 1] - g.xadj[u] + 1);
        for (u64 e = g.xadj[u] + 1; e < g.xadj[u + 1]; ++e) {
            const u64 a = g.adjncy[e - 1], b = g.adjncy[e];
            if (a > b || (a == b && ew && g.adjwgt[e - 1] > g.adjwgt[e])) {
                sorted = false;
                break;
            }
        }
    }
    using Pair = std::pair<u64, i64>;
    if (sorted) {
        return symmetric_sorted<Pair>(
            g, [&](u64 e) { return Pair{g.adjncy[e], g.edge_weight(e)}; },
            [](u64 v, const Pair& k) { return Pair{v, k.second}; }, [](const Pair& k) { return k.first; });
    }
    // Otherwise on a copy of the lists, each sorted: neighbour and weight
    // packed in 64 bits when they fit, which is the common case.
    bool packable = g.n <= (u64(1) << 32);
    for (u64 e = 0; e < m && packable && ew; ++e) {
        packable = g.adjwgt[e] >= std::numeric_limits<std::int32_t>::min() &&
                   g.adjwgt[e] <= std::numeric_limits<std::int32_t>::max();
    }
    if (packable) {
        auto pack = [](u64 v, i64 w) { return (v << 32) | static_cast<u64>(static_cast<std::uint32_t>(w) ^ 0x80000000u); };
        std::vector<u64> copy(m);
        for (u64 u = 0; u < g.n; ++u) {
            const u64 s = g.xadj[u], t = g.xadj[u + 1];
            tick(2 * (t - s) + 1);
            for (u64 e = s; e < t; ++e) copy[e] = pack(g.adjncy[e], g.edge_weight(e));
            sort_range(copy.data() + s, copy.data() + t);
        }
        return symmetric_sorted<u64>(
            g, [&](u64 e) { return copy[e]; },
            [&](u64 v, u64 k) { return (v << 32) | (k & 0xffffffffu); }, [](u64 k) { return k >> 32; });
    }
    std::vector<Pair> copy(m);
    for (u64 u = 0; u < g.n; ++u) {
        const u64 s = g.xadj[u], t = g.xadj[u + 1];
        tick(2 * (t - s) + 1);
        for (u64 e = s; e < t; ++e) copy[e] = {g.adjncy[e], g.edge_weight(e)};
        sort_range(copy.data() + s, copy.data() + t);
    }
    return symmetric_sorted<Pair>(
        g, [&](u64 e) { return copy[e]; }, [](u64 v, const Pair& k) { return Pair{v, k.second}; },
        [](const Pair& k) { return k.first; });
}

WeightBounds validate_for_partitioning(const Graph& g) {
    if (g.n == std::numeric_limits<u64>::max() || g.xadj.size() != g.n + 1) {
        throw InternalFailure("xadj must have length n + 1 (" + n_plus_one_text(g.n) + "), got " +
                              std::to_string(g.xadj.size()));
    }
    if (!g.vwgt.empty() && g.vwgt.size() < g.n) fail_index("vwgt", g.vwgt.size(), g.vwgt.size());
    const u64 m = g.adjncy.size();
    const bool weighted = !g.adjwgt.empty();
    // Sum of absolute values: if it fits, so does every partial sum any stage
    // can form (part weights, connections, gains, coarse weights, cuts).
    u64 abs_edges = 0;
    constexpr u64 limit = static_cast<u64>(std::numeric_limits<i64>::max());
    Ticker tick;
    for (u64 u = 0; u < g.n; ++u) {
        const u64 s = g.xadj[u];
        const u64 t = g.xadj[u + 1];
        tick(1);
        if (s == t) continue;
        if (s > t) {
            throw InternalFailure("xadj decreases at vertex " + std::to_string(u) + " (" +
                                  std::to_string(s) + " > " + std::to_string(t) + ")");
        }
        if (t > m) fail_index("adjncy", m, m);
        if (weighted && t > g.adjwgt.size()) fail_index("adjwgt", g.adjwgt.size(), g.adjwgt.size());
        tick(t - s);
        for (u64 e = s; e < t; ++e) {
            if (g.adjncy[e] >= g.n) fail_index("vertex", g.adjncy[e], g.n);
            if (weighted) {
                const i64 w = g.adjwgt[e];
                const u64 a = w < 0 ? u64(0) - static_cast<u64>(w) : static_cast<u64>(w);
                if (a > limit - abs_edges) fail_overflow("sum of edge weights");
                abs_edges += a;
            }
        }
        if (!weighted && t - s > limit - abs_edges) fail_overflow("sum of edge weights");
        if (!weighted) abs_edges += t - s;
    }
    u64 abs_vertices = g.n;
    if (!g.vwgt.empty()) {
        abs_vertices = 0;
        for (u64 u = 0; u < g.n; ++u) {
            const i64 w = g.vwgt[u];
            const u64 a = w < 0 ? u64(0) - static_cast<u64>(w) : static_cast<u64>(w);
            if (a > limit - abs_vertices) fail_overflow("sum of vertex weights");
            abs_vertices += a;
        }
    }
    return {abs_edges, abs_vertices};
}

}  // namespace dravik
