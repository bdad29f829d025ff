// The input graph as the extension module keeps it: ids and offsets (xadj,
// adjncy) in 32 bits when every value of both fits, else 64; weights
// (adjwgt, vwgt) in 32 bits when every value of both fits and the ids are
// 32-bit, else 64. So a graph of up to 4 billion entries with moderate
// weights takes half the memory of 64-bit arrays, and the first level reads
// half the bytes. Every value is kept exactly (an id out of range keeps its
// value for the failure's text); only the storage differs.
#pragma once

#include <limits>
#include <span>
#include <vector>

#include "base/pod_array.h"
#include "graph/csr.h"
#include "graph/graph.h"

namespace dravik {

// Values of type Wide, stored as Narrow while every one fits.
template <class Narrow, class Wide>
struct IntArray {
    bool wide = false;
    PodArray<Narrow> narrow;
    PodArray<Wide> values;  // when wide

    static bool fits(Wide v) {
        return v >= static_cast<Wide>(std::numeric_limits<Narrow>::min()) &&
               v <= static_cast<Wide>(std::numeric_limits<Narrow>::max());
    }
    u64 size() const { return wide ? values.size() : narrow.size(); }
    Wide get(u64 i) const { return wide ? values[i] : static_cast<Wide>(narrow[i]); }
    std::size_t bytes() const { return narrow.capacity() * sizeof(Narrow) + values.capacity() * sizeof(Wide); }
};

using IdArray = IntArray<u32, u64>;
using WeightArray = IntArray<i32, i64>;

// Stores every value in 64 bits from now on.
template <class N, class Wd>
void widen(IntArray<N, Wd>& a) {
    if (a.wide) return;
    a.values.resize(a.narrow.size());
    for (u64 i = 0; i < a.narrow.size(); ++i) a.values[i] = static_cast<Wd>(a.narrow[i]);
    a.narrow.release();
    a.wide = true;
}

// Appends v, widening the array first if v does not fit 32 bits.
template <class N, class Wd>
void append(IntArray<N, Wd>& a, Wd v) {
    if (!a.wide && !IntArray<N, Wd>::fits(v)) widen(a);
    if (a.wide) {
        a.values.push_back(v);
    } else {
        a.narrow.push_back(static_cast<N>(v));
    }
}

template <class N, class Wd>
void reserve(IntArray<N, Wd>& a, u64 count) {
    if (a.wide) {
        a.values.reserve(count);
    } else {
        a.narrow.reserve(count);
    }
}

// Keeps exactly the values' storage.
template <class N, class Wd>
void shrink(IntArray<N, Wd>& a) {
    a.narrow.shrink_to_fit();
    a.values.shrink_to_fit();
}

struct StoredGraph {
    u64 n = 0;
    IdArray xadj, adjncy;
    bool has_adjwgt = false, has_vwgt = false;
    WeightArray adjwgt, vwgt;  // empty unless has_adjwgt / has_vwgt
};

// Makes the widths joint, as the StoredGraph's invariant asks (after its
// arrays were filled each as narrow as it could be).
void settle_widths(StoredGraph& g);

// The bytes the graph's arrays take.
std::size_t stored_bytes(const StoredGraph& g);

// The narrowest storage of a Graph's arrays (a copy).
StoredGraph stored_of(const Graph& g);

// Calls f with the graph's arrays as a Csr of their width: Csr<u32, i32>,
// Csr<u32, i64> or Csr<u64, i64>.
template <class F>
decltype(auto) with_csr(const StoredGraph& g, F&& f) {
    const auto fill = [&](auto& c, const auto& x, const auto& a, const auto* w, const auto* vw) {
        c.n = g.n;
        c.xadj = x.data();
        c.xadj_length = x.size();
        c.adjncy = a.data();
        c.adjncy_length = a.size();
        if (g.has_adjwgt) {
            c.adjwgt = w->data();
            c.adjwgt_length = w->size();
        }
        if (g.has_vwgt) {
            c.vwgt = vw->data();
            c.vwgt_length = vw->size();
        }
    };
    if (g.xadj.wide) {
        Csr<u64, i64> c;
        fill(c, g.xadj.values, g.adjncy.values, &g.adjwgt.values, &g.vwgt.values);
        return f(c);
    }
    if (g.adjwgt.wide || g.vwgt.wide) {
        Csr<u32, i64> c;
        fill(c, g.xadj.narrow, g.adjncy.narrow, &g.adjwgt.values, &g.vwgt.values);
        return f(c);
    }
    Csr<u32, i32> c;
    fill(c, g.xadj.narrow, g.adjncy.narrow, &g.adjwgt.narrow, &g.vwgt.narrow);
    return f(c);
}

// The edge cut of `part` (part ids stored as the graph's ids are), every
// read tested.
i64 edge_cut(const StoredGraph& g, const IdArray& part);

}  // namespace dravik
