#include "graph/validate.h"

#include <limits>
#include <string>

#include "base/cancel.h"

namespace dravik {

CoarseWidths coarse_widths(u64 n, u64 entries, const WeightBounds& bounds) {
    constexpr u64 kMax32 = std::numeric_limits<u32>::max();
    constexpr u64 kMaxW32 = static_cast<u64>(std::numeric_limits<i32>::max());
    return {n < kMax32 && entries < kMax32, bounds.abs_edges <= kMaxW32 && bounds.abs_vertices <= kMaxW32};
}

WeightBounds validate_for_partitioning(const Graph& g) {
    if (std::string broken = xadj_length_violation(g.n, g.xadj.size()); !broken.empty()) {
        throw InternalFailure(broken);
    }
    if (!g.vwgt.empty() && g.vwgt.size() < g.n) fail_index("vwgt", g.vwgt.size(), g.vwgt.size());
    const u64 m = g.adjncy.size();
    const bool weighted = !g.adjwgt.empty();
    // Sum of absolute values: if it fits, so does every partial sum any stage
    // can form (part weights, connections, gains, coarse weights, cuts).
    u64 abs_edges = 0;
    constexpr u64 limit = static_cast<u64>(std::numeric_limits<i64>::max());
    Ticker tick;
    for (u64 u = 0; u < g.n; ++u) {
        const u64 s = g.xadj[u];
        const u64 t = g.xadj[u + 1];
        tick(1);
        if (s == t) continue;
        if (s > t) {
            throw InternalFailure("xadj decreases at vertex " + std::to_string(u) + " (" + std::to_string(s) +
                                  " > " + std::to_string(t) + ")");
        }
        if (t > m) fail_index("adjncy", m, m);
        if (weighted && t > g.adjwgt.size()) fail_index("adjwgt", g.adjwgt.size(), g.adjwgt.size());
        tick(t - s);
        for (u64 e = s; e < t; ++e) {
            if (g.adjncy[e] >= g.n) fail_index("vertex", g.adjncy[e], g.n);
            if (weighted) {
                const i64 w = g.adjwgt[e];
                const u64 a = w < 0 ? u64(0) - static_cast<u64>(w) : static_cast<u64>(w);
                if (a > limit - abs_edges) fail_overflow("sum of edge weights");
                abs_edges += a;
            }
        }
        if (!weighted && t - s > limit - abs_edges) fail_overflow("sum of edge weights");
        if (!weighted) abs_edges += t - s;
    }
    u64 abs_vertices = g.n;
    if (!g.vwgt.empty()) {
        abs_vertices = 0;
        for (u64 u = 0; u < g.n; ++u) {
            const i64 w = g.vwgt[u];
            const u64 a = w < 0 ? u64(0) - static_cast<u64>(w) : static_cast<u64>(w);
            if (a > limit - abs_vertices) fail_overflow("sum of vertex weights");
            abs_vertices += a;
        }
    }
    return {abs_edges, abs_vertices};
}

}  // namespace dravik
