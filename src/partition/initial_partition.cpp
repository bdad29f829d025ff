// Recursive bisection on induced subgraphs. The plain form bisects, builds
// both sides' subgraphs, and recurses into each. Two shortcuts keep its
// parts: the subgraphs are built one at a time (nothing depends on both
// existing at once, and it halves the memory held across the recursion),
// and a graph without entries is split by id ranges (partition_edgeless),
// which is what every growth run on it would do.
#include "partition/initial_partition.h"

#include <algorithm>
#include <limits>

namespace dravik {

namespace {

constexpr u64 kNone = std::numeric_limits<u64>::max();

bool edgeless(const Graph& g) {
    for (u64 v = 0; v < g.n; ++v) {
        if (g.xadj[v + 1] != g.xadj[v]) return false;
    }
    return true;
}

}  // namespace

Graph build_subgraph(const Graph& g, const std::vector<u64>& vertices) {
    Graph s;
    const u64 len = vertices.size();
    s.n = len;
    s.xadj.assign(len + 1, 0);
    if (len == 0) return s;
    std::vector<u64> pos(g.n, kNone);
    for (u64 i = 0; i < len; ++i) at(pos, vertices[i], "vertex") = i;
    s.vwgt.reserve(len);
    for (u64 i = 0; i < len; ++i) {
        const u64 v = vertices[i];
        s.vwgt.push_back(g.vertex_weight(v));
        for (u64 e = g.xadj[v], end = g.xadj[v + 1]; e < end; ++e) {
            const u64 j = pos[g.adjncy[e]];
            if (j == kNone) continue;
            s.adjncy.push_back(j);
            s.adjwgt.push_back(g.edge_weight(e));
        }
        s.xadj[i + 1] = s.adjncy.size();
    }
    return s;
}

std::vector<u64> initial_partition(const Graph& g, u64 nparts) {
    const u64 n = g.n;
    if (nparts < 2 || n == 0) return std::vector<u64>(n, 0);
    if (edgeless(g)) {
        if (!g.vwgt.empty() && g.vwgt.size() < n) fail_index("vwgt", g.vwgt.size(), g.vwgt.size());
        std::vector<u64> part(n);
        partition_without_entries(g.vwgt.empty() ? nullptr : g.vwgt.data(), 0, n, nparts, 0, part.data());
        return part;
    }
    std::vector<u64> bis = initial_bisection(g);
    if (nparts == 2) return bis;
    std::vector<u64> side0, side1;
    for (u64 v = 0; v < n; ++v) (bis[v] == 0 ? side0 : side1).push_back(v);
    bis = {};
    const u64 k0 = nparts / 2;
    const u64 k1 = nparts - k0;
    std::vector<u64> joined(n, 0);
    // One subgraph at a time: the result does not depend on both existing at
    // once, and this halves the memory held across the recursion.
    {
        const Graph g0 = build_subgraph(g, side0);
        const std::vector<u64> p0 = initial_partition(g0, k0);
        for (u64 i = 0; i < side0.size(); ++i) joined[side0[i]] = at(p0, i, "part");
    }
    {
        const Graph g1 = build_subgraph(g, side1);
        const std::vector<u64> p1 = initial_partition(g1, k1);
        for (u64 i = 0; i < side1.size(); ++i) joined[side1[i]] = k0 + at(p1, i, "part");
    }
    return joined;
}

}  // namespace dravik
