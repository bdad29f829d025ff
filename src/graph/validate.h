// The one sweep that lets the fast stages index without bounds tests, and
// what it learns of the lists on the way.
#pragma once

#include <limits>
#include <string>

#include "base/cancel.h"
#include "graph/csr.h"
#include "graph/graph.h"

namespace dravik {

// The absolute weight sums: if they fit, so does every partial sum any stage
// can form (part weights, connections, gains, coarse weights, cuts).
struct WeightBounds {
    u64 abs_edges = 0;
    u64 abs_vertices = 0;
};

struct Validation {
    WeightBounds bounds;
    bool sorted = true;     // every list sorted by (neighbour, weight)
    bool canonical = true;  // every list strictly ascending, without self loops
};

// Checks everything the fast stages rely on so that their inner loops can
// index without tests: xadj of n + 1 offsets, offsets non-decreasing where a
// range is not empty, every non-empty range inside adjncy (and adjwgt when
// present), every neighbour below n, vwgt absent or at least n long, and
// the absolute weight sums inside the signed 64-bit range. Fails with an
// internal failure naming what is wrong.
template <class I, class W>
Validation validate(const Csr<I, W>& g) {
    if (std::string broken = xadj_length_violation(g.n, g.xadj_length); !broken.empty()) {
        throw InternalFailure(broken);
    }
    if (g.vwgt != nullptr && g.vwgt_length < g.n) fail_index("vwgt", g.vwgt_length, g.vwgt_length);
    const u64 m = g.adjncy_length;
    const bool weighted = g.adjwgt != nullptr;
    Validation out;
    u64 abs_edges = 0;
    constexpr u64 limit = static_cast<u64>(std::numeric_limits<i64>::max());
    // The shape of the lists, for the symmetry test and the grouped levels:
    // strictly ascending without self loops (canonical), or at least sorted
    // by (neighbour, weight). Kept in locals and tested after each list, so
    // that the loop over the entries stays free of branches.
    bool canonical = true, sorted = true;
    Ticker tick;
    for (u64 u = 0; u < g.n; ++u) {
        const u64 s = g.xadj[u];
        const u64 t = g.xadj[u + 1];
        if (s == t) {
            tick(1);
            continue;
        }
        if (s > t) {
            throw InternalFailure("xadj decreases at vertex " + std::to_string(u) + " (" + std::to_string(s) +
                                  " > " + std::to_string(t) + ")");
        }
        if (t > m) fail_index("adjncy", m, m);
        if (weighted && t > g.adjwgt_length) fail_index("adjwgt", g.adjwgt_length, g.adjwgt_length);
        tick(t - s + 1);
        u64 previous = static_cast<u64>(g.adjncy[s]);
        bool in_range = previous < g.n, no_loop = previous != u, ascending = true, rising = true;
        for (u64 e = s + 1; e < t; ++e) {
            const u64 v = static_cast<u64>(g.adjncy[e]);
            in_range &= v < g.n;
            no_loop &= v != u;
            ascending &= previous < v;
            rising &= previous <= v;
            previous = v;
        }
        canonical = canonical && ascending && no_loop;
        if (sorted && !ascending) {
            // Repeated neighbours: sorted if their weights do not decrease.
            bool list_sorted = rising;
            for (u64 e = s + 1; e < t && list_sorted && weighted; ++e) {
                if (g.adjncy[e - 1] == g.adjncy[e]) list_sorted = g.adjwgt[e - 1] <= g.adjwgt[e];
            }
            sorted = list_sorted;
        }
        if (!in_range || weighted) {
            // Entry by entry, so that of several faults the first in entry
            // order is the one reported.
            for (u64 e = s; e < t; ++e) {
                if (static_cast<u64>(g.adjncy[e]) >= g.n) fail_index("vertex", static_cast<u64>(g.adjncy[e]), g.n);
                if (!weighted) continue;
                const i64 w = static_cast<i64>(g.adjwgt[e]);
                const u64 a = w < 0 ? u64(0) - static_cast<u64>(w) : static_cast<u64>(w);
                if (a > limit - abs_edges) fail_overflow("sum of edge weights");
                abs_edges += a;
            }
        } else {
            if (t - s > limit - abs_edges) fail_overflow("sum of edge weights");
            abs_edges += t - s;
        }
    }
    out.canonical = canonical;
    out.sorted = sorted;
    u64 abs_vertices = g.n;
    if (g.vwgt != nullptr) {
        abs_vertices = 0;
        for (u64 u = 0; u < g.n; ++u) {
            const i64 w = static_cast<i64>(g.vwgt[u]);
            const u64 a = w < 0 ? u64(0) - static_cast<u64>(w) : static_cast<u64>(w);
            if (a > limit - abs_vertices) fail_overflow("sum of vertex weights");
            abs_vertices += a;
        }
    }
    out.bounds = {abs_edges, abs_vertices};
    return out;
}

// The same for a Graph; returns the absolute sums, which bound every sum any
// stage forms.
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
