// The five arrays of a graph as they were given, of any id and weight
// width, with their lengths: what the operations that test every read
// (edge_cut, validation) work on, before anything is known about them. Once
// validated, the same arrays are read through a View (view.h) without
// tests.
#pragma once

#include "graph/graph.h"
#include "graph/view.h"

namespace dravik {

template <class I, class W>
struct Csr {
    u64 n = 0;
    const I* xadj = nullptr;
    u64 xadj_length = 0;
    const I* adjncy = nullptr;
    u64 adjncy_length = 0;
    const W* adjwgt = nullptr;  // null: no edge weights (every entry weighs 1)
    u64 adjwgt_length = 0;
    const W* vwgt = nullptr;    // null: no vertex weights
    u64 vwgt_length = 0;

    View<I, W> view() const {
        View<I, W> v;
        v.n = n;
        v.xadj = xadj;
        v.adjncy = adjncy;
        v.adjwgt = adjwgt;
        v.vwgt = vwgt;
        return v;
    }
};

inline Csr<u64, i64> csr_of(const Graph& g) {
    Csr<u64, i64> c;
    c.n = g.n;
    c.xadj = g.xadj.data();
    c.xadj_length = g.xadj.size();
    c.adjncy = g.adjncy.data();
    c.adjncy_length = g.adjncy.size();
    if (!g.adjwgt.empty()) {
        c.adjwgt = g.adjwgt.data();
        c.adjwgt_length = g.adjwgt.size();
    }
    if (!g.vwgt.empty()) {
        c.vwgt = g.vwgt.data();
        c.vwgt_length = g.vwgt.size();
    }
    return c;
}

}  // namespace dravik
