// The symmetry test without a transposed copy of the graph. Its plain form
// would build the transpose and compare it with the graph entry for entry
// (as multisets of (neighbour, weight) per vertex); here each vertex's list,
// sorted by (neighbour, weight), is walked against a cursor into each
// neighbour's list, so the test costs a sweep (plus a sort of each list, on
// a copy, when they are not sorted already).
#include "graph/symmetry.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "base/cancel.h"
#include "base/sort.h"

namespace dravik {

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

// A list of at most 16 entries by insertion sort (most lists of a mesh or a
// social network are that short), longer ones by std::sort.
template <class T>
void sort_range(T* first, T* last) {
    const std::size_t count = static_cast<std::size_t>(last - first);
    insertion_sort(first, count, std::less<T>(), count <= 16 ? count * count : 0);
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

}  // namespace dravik
