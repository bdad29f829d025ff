// The groups of the grouped levels (docs/design.md, "Words" and argument
// (b)).
//
// Once coarsening stalls (few pairs per pass), the remaining levels are not
// built as graphs. Every vertex of such a level is a group of vertices of an
// explicit graph, named by its lowest member, its representative: so ids
// keep their order from level to level, as the explicit numbering does
// (coarse ids by lowest member; multilevel_coarsen in
// tests/reference/reference.cpp). On the way down the groups are over the
// current graph the passes run on; on the way back, over the base. A level
// is the list of merges that made it; going back, merges are undone (split)
// in the reverse order.
//
// Invariants, for every vertex b of the graph the groups are over and every
// representative r:
//   * group[b] is the representative of b's group; group[r] == r exactly
//     when r represents a group that is alive (not absorbed);
//   * next / prev link the members of each group into a circular list, r
//     first, in which each absorbed group follows the members it joined (so
//     undoing the last merge cuts off a contiguous stretch);
//   * weight[r] is the sum of the members' vertex weights;
//   * entries[r] is the number of entries leaving the members, repeats and
//     entries between members included: a bound on r's entries at the
//     level, and the cost of walking them;
//   * over a graph that is not symmetric (groups made with its transposed
//     entries), named[r] is the number of entries that name the members,
//     likewise: the cost of walking the entries that name r (on a
//     symmetric graph those are r's own, and `named` is empty).
// Memory: a few words per vertex, whatever the number of levels.
#pragma once

#include "base/pod_array.h"
#include "graph/view.h"

namespace dravik {

template <class I, class W>
struct Groups {
    PodArray<I> group;
    PodArray<I> next, prev;
    PodArray<W> weight;
    PodArray<I> entries;
    PodArray<I> named;  // empty over a symmetric graph
};

// Every vertex of `graph` a group of its own; `transposed` is graph's
// transposed entries when it is not symmetric, else null.
template <class G, class I, class W, class T = G>
void init_groups(Groups<I, W>& s, const G& graph, const T* transposed = nullptr) {
    const u64 n = graph.n;
    s.group.resize(n);
    s.next.resize(n);
    s.prev.resize(n);
    s.weight.resize(n);
    s.entries.resize(n);
    for (u64 v = 0; v < n; ++v) {
        s.group[v] = static_cast<I>(v);
        s.next[v] = s.prev[v] = static_cast<I>(v);
        s.weight[v] = static_cast<W>(graph.vw(v));
        s.entries[v] = static_cast<I>(graph.degree(v));
    }
    s.named.clear();
    if (transposed != nullptr) {
        s.named.resize(n);
        for (u64 v = 0; v < n; ++v) s.named[v] = static_cast<I>(transposed->degree(v));
    }
}

// The cost of walking r's entries and, over a graph that is not symmetric,
// the entries that name r.
template <class I, class W>
u64 entries_both_ways(const Groups<I, W>& s, u64 r) {
    return static_cast<u64>(s.entries[r]) + (s.named.size() != 0 ? static_cast<u64>(s.named[r]) : 0);
}

template <class I, class W>
bool alive(const Groups<I, W>& s, u64 r) {
    return s.group[r] == r;
}

// Calls f(b) for every member b of group r, r first.
template <class I, class W, class F>
void for_each_member(const Groups<I, W>& s, u64 r, F&& f) {
    u64 b = r;
    do {
        f(b);
        b = s.next[b];
    } while (b != r);
}

// Calls f(x, w) for every entry of group r's members in `graph` that leads
// into another group x, w its weight: r's entries at its level, not yet
// added up by neighbour (entries between r's own members are left out).
template <class G, class I, class W, class F>
void for_each_group_entry(const G& graph, const Groups<I, W>& s, u64 r, F&& f) {
    for_each_member(s, r, [&](u64 m) {
        for (u64 e = graph.begin(m), t = graph.end(m); e < t; ++e) {
            const u64 x = s.group[static_cast<u64>(graph.adjncy[e])];
            if (x != r) f(x, graph.ew(e));
        }
    });
}

// Calls f(x, w) for every entry that names one of group r's members and
// leaves another group x, w its weight (`transposed`: the transposed
// entries of the graph the groups are over).
template <class T, class I, class W, class F>
void for_each_naming_entry(const T& transposed, const Groups<I, W>& s, u64 r, F&& f) {
    for_each_group_entry(transposed, s, r, f);
}

// The alive groups in id order: rank[r] is the position of alive group r,
// its id at the level (the explicit numbering). Returns their number.
template <class I, class W>
u64 rank_groups(const Groups<I, W>& s, PodArray<I>& rank) {
    const u64 n = s.group.size();
    rank.resize(n);
    u64 count = 0;
    for (u64 v = 0; v < n; ++v) {
        if (alive(s, v)) rank[v] = static_cast<I>(count++);
    }
    return count;
}

// Group y (y > x, both alive) joins group x.
template <class I, class W>
void merge_groups(Groups<I, W>& s, u64 x, u64 y) {
    for_each_member(s, y, [&](u64 b) { s.group[b] = static_cast<I>(x); });
    const I last_x = s.prev[x], last_y = s.prev[y];
    s.next[last_x] = static_cast<I>(y);
    s.prev[y] = last_x;
    s.next[last_y] = static_cast<I>(x);
    s.prev[x] = last_y;
    s.weight[x] += s.weight[y];
    s.entries[x] += s.entries[y];
    if (s.named.size() != 0) s.named[x] += s.named[y];
}

// Undoes merge_groups(x, y); merges are undone in the reverse order of
// making, so y's members are the stretch from y to x's last.
template <class I, class W>
void split_groups(Groups<I, W>& s, u64 x, u64 y) {
    const I last_y = s.prev[x], last_x = s.prev[y];
    s.next[last_x] = static_cast<I>(x);
    s.prev[x] = last_x;
    s.next[last_y] = static_cast<I>(y);
    s.prev[y] = last_y;
    s.weight[x] -= s.weight[y];
    s.entries[x] -= s.entries[y];
    if (s.named.size() != 0) s.named[x] -= s.named[y];
    for_each_member(s, y, [&](u64 b) { s.group[b] = static_cast<I>(y); });
}

}  // namespace dravik
