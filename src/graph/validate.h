// The one sweep that lets the fast stages index without bounds tests.
#pragma once

#include "graph/graph.h"

namespace dravik {

// Checks everything the fast stages rely on so that their inner loops can
// index without tests: offsets non-decreasing, every non-empty range inside
// adjncy (and adjwgt when present), every neighbour below n, vwgt empty or
// n long, and the absolute weight sums inside the signed 64-bit range (so
// that no partial sum of any stage can overflow). Fails with an internal
// failure naming what is wrong. Returns the two absolute sums, which bound
// every sum any stage forms.
struct WeightBounds {
    u64 abs_edges = 0;
    u64 abs_vertices = 0;
};
WeightBounds validate_for_partitioning(const Graph& g);

// The widths of a call's coarse levels: 32-bit ids and offsets when the
// vertex and entry counts leave the largest 32-bit value free (it marks
// "none"), 32-bit weights when every weight sum of the call fits (the
// absolute sums bound them all). Wider than needed is never wrong, only
// bigger.
struct CoarseWidths {
    bool ids32 = false;
    bool weights32 = false;
};
CoarseWidths coarse_widths(u64 n, u64 entries, const WeightBounds& bounds);

// Calls f.template operator()<I, W>() with the id and weight types of
// `widths`: (u32, i32), (u32, i64) or (u64, i64).
template <class F>
decltype(auto) with_coarse_widths(const CoarseWidths& widths, F&& f) {
    if (widths.ids32 && widths.weights32) return f.template operator()<u32, i32>();
    if (widths.ids32) return f.template operator()<u32, i64>();
    return f.template operator()<u64, i64>();
}

}  // namespace dravik
