// Transposed entries: for each vertex x, the entries that name x, seen from
// x (the vertex each leaves, ascending, each as often as it has such
// entries, and the entry's weight). Stages that must reach the vertices
// whose entries name a vertex need them when entries are not stored from
// both ends; on a symmetric graph a vertex's own entries serve.
//
// Kept in the widths of the graph they come from (ids, offsets and weights
// of types I and W: a graph's entries fit its own offsets), and readable as
// a graph through view(), whose vertex x lists the transposed entries of x.
// The transpose of a graph whose lists are those of a coarse graph
// (strictly ascending, no self loops) has such lists too.
#pragma once

#include "base/pod_array.h"
#include "graph/view.h"

namespace dravik {

template <class I = u64, class W = i64>
struct Transposed {
    PodArray<I> start;  // n + 1 offsets, from 0
    PodArray<I> from;
    PodArray<W> weight;  // empty when made without weights

    View<I, W> view() const {
        View<I, W> v;
        v.n = start.size() == 0 ? 0 : start.size() - 1;
        v.xadj = start.data();
        v.adjncy = from.data();
        v.adjwgt = weight.size() != 0 ? weight.data() : nullptr;
        v.vwgt = nullptr;
        return v;
    }
};

// The transposed entries of g; without `weights` only who names whom (for
// stages that never read the weights: the view then reads every weight as
// 1), which saves a third to a half of the memory.
template <class I = u64, class W = i64, class G>
Transposed<I, W> transpose(const G& g, bool weights = true) {
    Transposed<I, W> r;
    const u64 n = g.n;
    r.start.assign(n + 1, 0);
    for (u64 v = 0; v < n; ++v) {
        for (u64 e = g.begin(v), t = g.end(v); e < t; ++e) ++r.start[static_cast<u64>(g.adjncy[e]) + 1];
    }
    for (u64 x = 0; x < n; ++x) r.start[x + 1] += r.start[x];
    r.from.resize(r.start[n]);
    if (weights) r.weight.resize(r.start[n]);
    PodArray<I> fill(n);
    for (u64 x = 0; x < n; ++x) fill[x] = r.start[x];
    for (u64 v = 0; v < n; ++v) {
        for (u64 e = g.begin(v), t = g.end(v); e < t; ++e) {
            const u64 slot = fill[static_cast<u64>(g.adjncy[e])]++;
            r.from[slot] = static_cast<I>(v);
            if (weights) r.weight[slot] = static_cast<W>(g.ew(e));
        }
    }
    return r;
}

}  // namespace dravik
