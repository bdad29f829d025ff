// The symmetry test: every entry u -> v of weight w matched by an entry
// v -> u of the same weight (as multisets). Then the entries of a vertex are
// its transposed entries too, and coarse graphs built from the graph are
// symmetric as well: refinement and the grouped levels then read a vertex's
// own entries where they would otherwise keep the transposed ones
// (graph/transpose.h).
//
// Its plain form would build the transpose and compare it with the graph
// entry for entry; here each vertex's list, sorted by (neighbour, weight),
// is walked against a cursor into each neighbour's list, so the test costs a
// sweep (plus a sort of each list, on a copy, when validation found them not
// sorted already).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>

#include "base/cancel.h"
#include "base/pod_array.h"
#include "base/sort.h"
#include "graph/graph.h"
#include "graph/view.h"

namespace dravik {

namespace symmetry_detail {

// Symmetry of lists sorted by (neighbour, weight): the partner of entry
// u -> v (v > u) is the first entry of v not yet matched, since going through
// u in increasing order consumes v's entries towards lower vertices in their
// own order; repeated entries pair up in weight order. One cursor per
// vertex. `key(e)` gives entry e's (neighbour, weight) and `make(v, k)` the
// key of an entry towards v with k's weight.
template <class Key, class G, class KeyOf, class Make, class Id>
bool symmetric_sorted(const G& g, KeyOf key, Make make, Id id) {
    // Offsets as wide as the graph's own: half the memory, and half the
    // cache misses, of 64-bit ones on a graph stored in 32 bits.
    using Offset = std::remove_cv_t<std::remove_pointer_t<decltype(g.xadj)>>;
    PodArray<Offset> cursor(g.n);
    for (u64 u = 0; u < g.n; ++u) cursor[u] = static_cast<Offset>(g.begin(u));
    Ticker tick;
    for (u64 u = 0; u < g.n; ++u) {
        const u64 end = g.end(u);
        tick(end - cursor[u] + 1);
        // Entries towards lower vertices must all have been matched already.
        u64 e = cursor[u];
        if (e < end && id(key(e)) < u) return false;
        for (; e < end; ++e) {
            const Key k = key(e);
            const u64 v = id(k);
            if (v == u) continue;  // a self loop is its own partner
            const u64 c = cursor[v];
            if (c >= g.end(v) || key(c) != make(u, k)) return false;
            cursor[v] = static_cast<Offset>(c + 1);
        }
    }
    return true;
}

// A list of at most 16 entries by insertion sort (most lists of a mesh or a
// social network are that short), longer ones by std::sort.
template <class T>
void sort_range(T* first, T* last) {
    const std::size_t count = static_cast<std::size_t>(last - first);
    if (count <= 16) {
        insertion_sort(first, count, std::less<T>());
    } else {
        std::sort(first, last);
    }
}

}  // namespace symmetry_detail

// `sorted`: every list is sorted by (neighbour, weight) already (validation
// tells). Expects a validated graph.
template <class I, class W>
bool is_symmetric(const View<I, W>& g, bool sorted) {
    using namespace symmetry_detail;
    using Pair = std::pair<u64, i64>;
    const auto weight = [&](u64 e) { return static_cast<i64>(g.ew(e)); };
    if (sorted && g.adjwgt == nullptr) {
        // Without weights an entry is its neighbour alone.
        return symmetric_sorted<u64>(
            g, [&](u64 e) { return static_cast<u64>(g.adjncy[e]); }, [](u64 v, u64) { return v; },
            [](u64 k) { return k; });
    }
    if (sorted) {
        return symmetric_sorted<Pair>(
            g, [&](u64 e) { return Pair{static_cast<u64>(g.adjncy[e]), weight(e)}; },
            [](u64 v, const Pair& k) { return Pair{v, k.second}; }, [](const Pair& k) { return k.first; });
    }
    // Otherwise on a copy of the lists, each sorted: neighbour and weight
    // packed in 64 bits when they fit, which is the common case. The copy is
    // indexed like adjncy, from its first offset.
    const u64 first = g.n == 0 ? 0 : g.xadj[0];
    const u64 m = g.entries();
    Ticker tick;
    bool packable = g.n <= (u64(1) << 32);
    for (u64 e = first; e < first + m && packable && g.adjwgt != nullptr; ++e) {
        packable = weight(e) >= std::numeric_limits<std::int32_t>::min() &&
                   weight(e) <= std::numeric_limits<std::int32_t>::max();
    }
    if (packable) {
        auto pack = [](u64 v, i64 w) { return (v << 32) | static_cast<u64>(static_cast<std::uint32_t>(w) ^ 0x80000000u); };
        PodArray<u64> copy(m);
        for (u64 u = 0; u < g.n; ++u) {
            const u64 s = g.begin(u), t = g.end(u);
            tick(2 * (t - s) + 1);
            for (u64 e = s; e < t; ++e) copy[e - first] = pack(static_cast<u64>(g.adjncy[e]), weight(e));
            sort_range(copy.data() + (s - first), copy.data() + (t - first));
        }
        return symmetric_sorted<u64>(
            g, [&](u64 e) { return copy[e - first]; },
            [&](u64 v, u64 k) { return (v << 32) | (k & 0xffffffffu); }, [](u64 k) { return k >> 32; });
    }
    std::vector<Pair> copy(m);
    for (u64 u = 0; u < g.n; ++u) {
        const u64 s = g.begin(u), t = g.end(u);
        tick(2 * (t - s) + 1);
        for (u64 e = s; e < t; ++e) copy[e - first] = {static_cast<u64>(g.adjncy[e]), weight(e)};
        sort_range(copy.data() + (s - first), copy.data() + (t - first));
    }
    return symmetric_sorted<Pair>(
        g, [&](u64 e) { return copy[e - first]; }, [](u64 v, const Pair& k) { return Pair{v, k.second}; },
        [](const Pair& k) { return k.first; });
}

// The same for a Graph (validated), and whether its lists are those of a
// coarse graph: strictly ascending, without self loops.
bool is_symmetric(const Graph& g);
bool strictly_ascending_without_loops(const Graph& g);

}  // namespace dravik
