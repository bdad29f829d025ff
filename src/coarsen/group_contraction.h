// Contraction of groups: the graph whose vertices are the alive groups over
// an explicit graph, numbered by the rank of their representative (which is
// the explicit numbering, docs/design.md argument (b)); the same lists as
// the contraction of a matching would give, each gathered from the group's
// members, sorted and merged (coarse_lists.h).
//
// The grouped levels use it for the coarsest level and whenever grouped
// passes get costly (the groups then become a new current graph, "rebase").
#pragma once

#include "base/cancel.h"
#include "base/heavy.h"
#include "coarsen/checks.h"
#include "coarsen/coarse_lists.h"
#include "coarsen/groups.h"
#include "graph/view.h"

namespace dravik {

// The graph of `groups` over `g`; rep receives, for each of its vertices
// (ascending, since the representatives do), rep_of[representative] (the
// vertex of some other graph that the group stands for), or the
// representative itself when rep_of is null.
template <class G, class I, class W>
CompactGraph<I, W> contract_groups(const G& g, const Groups<I, W>& groups, const I* rep_of, PodArray<I>& rep,
                                   const CoarsenTuning& tuning) {
    const u64 n = g.n;
    PodArray<I> rank;
    const u64 cn = rank_groups(groups, rank);
    CompactGraph<I, W> c;
    c.n = cn;
    c.xadj.resize(cn + 1);
    c.vwgt.resize(cn);
    c.adjncy.resize(g.entries());
    c.adjwgt.resize(g.entries());
    rep.resize(cn);
    std::vector<CoarseEntry<I, W>> buf;
    SortBuffer<I, W> sort_buffer;
    sort_buffer.keys = cn;
    sort_buffer.tally_entries = tuning.tally_entries;
    u64 pos = 0;
    c.xadj[0] = 0;
    Ticker tick;
    for (u64 v = 0; v < n; ++v) {
        if (!alive(groups, v)) continue;
        const I cv = rank[v];
        buf.clear();
        for_each_group_entry(g, groups, v, [&](u64 x, auto w) { buf.push_back({rank[x], static_cast<W>(w)}); });
        tick(buf.size() + 1);
        const std::size_t count = sort_and_sum(buf.data(), buf.size(), sort_buffer);
        for (std::size_t i = 0; i < count; ++i) {
            c.adjncy[pos + i] = buf[i].cv;
            c.adjwgt[pos + i] = buf[i].w;
        }
        pos += count;
        c.xadj[cv + 1] = static_cast<I>(pos);
        c.vwgt[cv] = static_cast<W>(groups.weight[v]);
        rep[cv] = rep_of != nullptr ? rep_of[v] : static_cast<I>(v);
    }
    c.adjncy.resize(pos);
    c.adjwgt.resize(pos);
    c.adjncy.shrink_to_fit();
    c.adjwgt.shrink_to_fit();
    DRAVIK_HEAVY_CHECK(HeavyKind::contraction, g.entries() + g.n, contraction_mismatch(g, c, [&](u64 v) {
                           return static_cast<u64>(rank[static_cast<u64>(groups.group[v])]);
                       }));
    return c;
}

}  // namespace dravik
