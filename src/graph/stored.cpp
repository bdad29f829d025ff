/*
 * Copies a Graph into its narrowest stored form, makes the widths of its arrays agree, reports the
 * bytes they reserve, and measures an edge cut through the Csr type matching those widths.
 */
#include "graph/stored.h"

#include "graph/edge_cut.h"

namespace dravik {

void settle_widths(StoredGraph& g) {
    // Ids and offsets widen together, and weights widen whenever offsets are wide, so with_csr
    // only meets (u32, i32), (u32, i64) or (u64, i64).
    if (g.xadj.wide || g.adjncy.wide) {
        widen(g.xadj);
        widen(g.adjncy);
    }
    if (g.xadj.wide || g.adjwgt.wide || g.vwgt.wide) {
        widen(g.adjwgt);
        widen(g.vwgt);
    }
}

std::size_t stored_bytes(const StoredGraph& g) {
    return g.xadj.bytes() + g.adjncy.bytes() + g.adjwgt.bytes() + g.vwgt.bytes();
}

StoredGraph stored_of(const Graph& g) {
    StoredGraph s;
    s.n = g.n;
    const auto copy = [](auto& to, const auto& from) {
        reserve(to, from.size());
        for (const auto v : from) append(to, v);
    };
    copy(s.xadj, g.xadj);
    copy(s.adjncy, g.adjncy);
    s.has_adjwgt = !g.adjwgt.empty();
    s.has_vwgt = !g.vwgt.empty();
    copy(s.adjwgt, g.adjwgt);
    copy(s.vwgt, g.vwgt);
    settle_widths(s);
    return s;
}

i64 edge_cut(const StoredGraph& g, const IdArray& part) {
    return with_csr(g, [&](const auto& c) {
        if (part.wide) return edge_cut_of<true>(c, std::span<const u64>(part.values.data(), part.values.size()));
        return edge_cut_of<true>(c, std::span<const u32>(part.narrow.data(), part.narrow.size()));
    });
}

}  // namespace dravik
