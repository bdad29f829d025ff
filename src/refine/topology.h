// How refinement sees a level: a topology names the vertices present at the
// level and enumerates, for each vertex, its own entries (which make its
// connection table) and the entries that name it (whose tables change when
// it moves); on a symmetric graph the two are the same. The move engine
// (move_engine.h) is written once against this interface, which it uses through
// member functions because it is a compile-time interface of two
// implementations (CSR graphs, and groups with or without subtree sums):
//
//   u64 size()                      ids are 0 .. size()-1
//   bool present(v)                 v is a vertex of the level
//   i64 weight(v)                   its vertex weight
//   u64 entry_bound(v)              at least its number of entries (the cost of walking them)
//   u64 naming_bound(v)             at least the number of entries that name it
//   bool mirrored()                 the entries that name a vertex are its own
//   for_each_entry(v, f(x, w))      its entries towards other vertices x of the level (repeats allowed)
//   for_each_entry_until(v, f(x))   the same until f returns true (only for
//                                   start_engine; grouped levels start from
//                                   the coarsest graph, start_engine_coarse)
//   for_each_transposed(v, f(x, w)) the entries that name v, by the vertex x they leave
//   moved(v, from, to)              told after v moved (for state kept beside the topology)
#pragma once

#include "coarsen/groups.h"
#include "graph/transpose.h"
#include "graph/view.h"

namespace dravik {

// A plain CSR graph. Self loops are entries like any other: they count as
// internal weight. `transposed` is null when the graph is symmetric, else its
// transposed entries.
template <class G>
struct CsrTopology {
    const G& g;
    const Transposed<typename G::Id, typename G::Weight>* transposed = nullptr;

    u64 size() const { return g.n; }
    bool present(u64) const { return true; }
    i64 weight(u64 v) const { return static_cast<i64>(g.vw(v)); }
    u64 entry_bound(u64 v) const { return g.degree(v); }
    u64 naming_bound(u64 v) const {
        return transposed == nullptr ? g.degree(v) : static_cast<u64>(transposed->start[v + 1] - transposed->start[v]);
    }
    bool mirrored() const { return transposed == nullptr; }
    template <class F>
    void for_each_entry(u64 v, F&& f) const {
        const u64 s = g.begin(v), t = g.end(v);
        if (g.adjwgt != nullptr) {
            for (u64 e = s; e < t; ++e) f(static_cast<u64>(g.adjncy[e]), static_cast<i64>(g.adjwgt[e]));
        } else {
            for (u64 e = s; e < t; ++e) f(static_cast<u64>(g.adjncy[e]), i64(1));
        }
    }
    template <class F>
    void for_each_entry_until(u64 v, F&& f) const {
        for (u64 e = g.begin(v), t = g.end(v); e < t; ++e) {
            if (f(static_cast<u64>(g.adjncy[e]))) return;
        }
    }
    template <class F>
    void for_each_transposed(u64 v, F&& f) const {
        if (transposed == nullptr) return for_each_entry(v, f);
        for (u64 i = transposed->start[v], t = transposed->start[v + 1]; i < t; ++i) {
            f(static_cast<u64>(transposed->from[i]), static_cast<i64>(transposed->weight[i]));
        }
    }
    void moved(u64, u64, u64) const {}
};

// A grouped topology without subtree sums.
struct NoSums {};
inline void sums_moved(NoSums&, u64, u64, u64) {}

// The groups of the current grouped level over the base (whose ids the
// topology uses): a group's entries are its members' base entries towards
// other groups (several entries may name the same group; their weights add
// up to the level's merged entry). On a symmetric base the entries that
// name a group are its own; otherwise they are its members' transposed
// entries (`transposed`, the base's; null when it is symmetric). When
// `sums` is given (the subtree sums of refine/subtree_sums.h), it hears of
// every move.
template <class G, class I, class W, class Sums>
struct GroupTopology {
    const G& base;
    const Groups<I, W>& groups;
    Sums* sums = nullptr;
    const G* transposed = nullptr;

    u64 size() const { return base.n; }
    bool present(u64 v) const { return alive(groups, v); }
    i64 weight(u64 v) const { return groups.weight[v]; }
    u64 entry_bound(u64 v) const { return groups.entries[v]; }
    u64 naming_bound(u64 v) const { return transposed == nullptr ? groups.entries[v] : groups.named[v]; }
    bool mirrored() const { return transposed == nullptr; }
    template <class F>
    void for_each_entry(u64 v, F&& f) const {
        for_each_group_entry(base, groups, v, [&](u64 x, auto w) { f(x, static_cast<i64>(w)); });
    }
    template <class F>
    void for_each_transposed(u64 v, F&& f) const {
        if (transposed == nullptr) return for_each_entry(v, f);
        for_each_naming_entry(*transposed, groups, v, [&](u64 x, auto w) { f(x, static_cast<i64>(w)); });
    }
    void moved(u64 v, u64 from, u64 to) const {
        if (sums != nullptr) sums_moved(*sums, v, from, to);
    }
};

}  // namespace dravik
