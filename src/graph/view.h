// How the fast stages read graphs: one small view type over CSR arrays of
// any id and weight width, so that the input (32- or 64-bit, as stored) and
// the coarse levels (compact arrays, 32-bit where they fit) share one code
// path; and the compact graphs the coarse levels are built as.
#pragma once

#include "base/pod_array.h"
#include "graph/graph.h"

namespace dravik {

// Read-only view of a CSR graph with ids and offsets of type I and weights of
// type W. A null weight pointer means every weight is 1.
template <class I, class W>
struct View {
    using Id = I;
    using Weight = W;
    u64 n = 0;
    const I* xadj = nullptr;
    const I* adjncy = nullptr;
    const W* adjwgt = nullptr;
    const W* vwgt = nullptr;

    u64 begin(u64 v) const { return xadj[v]; }
    u64 end(u64 v) const { return xadj[v + 1]; }
    u64 degree(u64 v) const { return xadj[v + 1] - xadj[v]; }
    u64 entries() const { return n == 0 ? 0 : xadj[n] - xadj[0]; }
    W ew(u64 e) const { return adjwgt != nullptr ? adjwgt[e] : W(1); }
    W vw(u64 v) const { return vwgt != nullptr ? vwgt[v] : W(1); }
};

using InputView = View<u64, i64>;

// The input graph as a view. The fast stages read it without bounds tests,
// so it must have passed validate_for_partitioning.
inline InputView view_of(const Graph& g) {
    InputView v;
    v.n = g.n;
    v.xadj = g.xadj.data();
    v.adjncy = g.adjncy.data();
    v.adjwgt = g.adjwgt.empty() ? nullptr : g.adjwgt.data();
    v.vwgt = g.vwgt.empty() ? nullptr : g.vwgt.data();
    return v;
}

// An owned coarse graph. Invariants: xadj starts at 0, every list is
// strictly ascending with no self loop, both weight vectors are filled.
template <class I, class W>
struct CompactGraph {
    u64 n = 0;
    PodArray<I> xadj;
    PodArray<I> adjncy;
    PodArray<W> adjwgt;
    PodArray<W> vwgt;

    View<I, W> view() const {
        View<I, W> v;
        v.n = n;
        v.xadj = xadj.data();
        v.adjncy = adjncy.data();
        v.adjwgt = adjwgt.data();
        v.vwgt = vwgt.data();
        return v;
    }
};

// The public 64-bit graph of a view, offsets from 0, both weight vectors
// filled (for the stage functions that take and return Graph).
template <class I, class W>
Graph to_graph(const View<I, W>& v) {
    Graph g;
    g.n = v.n;
    g.xadj.resize(v.n + 1);
    const u64 base = v.n == 0 ? 0 : v.xadj[0];
    for (u64 i = 0; i <= v.n; ++i) g.xadj[i] = static_cast<u64>(v.xadj[i]) - base;
    const u64 m = v.entries();
    g.adjncy.resize(m);
    g.adjwgt.resize(m);
    for (u64 e = 0; e < m; ++e) {
        g.adjncy[e] = static_cast<u64>(v.adjncy[base + e]);
        g.adjwgt[e] = static_cast<i64>(v.ew(base + e));
    }
    g.vwgt.resize(v.n);
    for (u64 i = 0; i < v.n; ++i) g.vwgt[i] = static_cast<i64>(v.vw(i));
    return g;
}

}  // namespace dravik
