#include "coarsen/spelled_out.h"

#include <algorithm>

#include "base/accumulator.h"
#include "coarsen/hierarchy.h"
#include "graph/symmetry.h"
#include "graph/validate.h"

namespace dravik {

CoarsenLevel coarsen_once(const Graph& g) {
    PodArray<unsigned char> matched;
    Matching<u64> m;
    const InputView v = view_of(g);
    match(v, m, matched, false);
    CoarsenLevel level;
    level.coarse_n = m.coarse_n;
    level.graph = to_graph(contract_matching<u64, i64>(v, m, CoarsenTuning{}).view());
    level.cmap.assign(m.cmap.begin(), m.cmap.end());
    return level;
}

// Any map is accepted here, not only one a matching makes: coarse vertices
// may have any number of members, none included (weight 0, no entries).
Graph build_coarse_graph(const Graph& g, const std::vector<u64>& cmap, u64 coarse_n) {
    if (cmap.size() < g.n) fail_index("cmap", g.n - 1, cmap.size());
    std::vector<u64> first(coarse_n + 1, 0);
    for (u64 u = 0; u < g.n; ++u) {
        if (cmap[u] >= coarse_n) fail_index("coarse vertex", cmap[u], coarse_n);
        ++first[cmap[u] + 1];
    }
    for (u64 c = 0; c < coarse_n; ++c) first[c + 1] += first[c];
    std::vector<u64> members(g.n), fill(first.begin(), first.end() - 1);
    for (u64 u = 0; u < g.n; ++u) members[fill[cmap[u]]++] = u;
    const InputView v = view_of(g);
    Graph c;
    c.n = coarse_n;
    c.xadj.assign(coarse_n + 1, 0);
    c.vwgt.assign(coarse_n, 0);
    std::vector<CoarseEntry<u64, i64>> list;
    SortBuffer<u64, i64> sort_buffer;
    sort_buffer.keys = coarse_n;
    for (u64 cu = 0; cu < coarse_n; ++cu) {
        list.clear();
        for (u64 i = first[cu]; i < first[cu + 1]; ++i) {
            const u64 u = members[i];
            c.vwgt[cu] += v.vw(u);
            for (u64 e = v.begin(u); e < v.end(u); ++e) {
                const u64 cv = cmap[v.adjncy[e]];
                if (cv != cu) list.push_back({cv, v.ew(e)});
            }
        }
        const std::size_t count = sort_and_sum(list.data(), list.size(), sort_buffer);
        for (std::size_t i = 0; i < count; ++i) {
            c.adjncy.push_back(list[i].cv);
            c.adjwgt.push_back(list[i].w);
        }
        c.xadj[cu + 1] = c.adjncy.size();
    }
    return c;
}

namespace {

// The graph of the current grouped level, vertices numbered by rank of their
// representative; `rank` receives that number for every alive
// representative.
template <class G, class I, class W>
Graph grouped_graph(const G& base, const Groups<I, W>& groups, PodArray<I>& rank) {
    const u64 nb = base.n;
    const u64 n = rank_groups(groups, rank);
    Graph g;
    g.n = n;
    g.xadj.reserve(n + 1);
    g.xadj.push_back(0);
    g.vwgt.reserve(n);
    StampedAccumulator<u64, i64> acc;
    acc.resize(nb);
    std::vector<std::pair<u64, i64>> list;
    for (u64 v = 0; v < nb; ++v) {
        if (!alive(groups, v)) continue;
        acc.start();
        for_each_group_entry(base, groups, v, [&](u64 x, auto w) { acc.add(x, static_cast<i64>(w)); });
        list.clear();
        for (const u64 x : acc.keys()) list.push_back({x, acc.value(x)});
        std::sort(list.begin(), list.end());
        for (const auto& [x, w] : list) {
            g.adjncy.push_back(rank[x]);
            g.adjwgt.push_back(w);
        }
        g.xadj.push_back(g.adjncy.size());
        g.vwgt.push_back(groups.weight[v]);
    }
    return g;
}

// Spells the grouped levels out: starts from the base's own groups and
// redoes the merges level by level, building each level's graph and map.
// The last level is the one the driver partitions: its graph is the
// hierarchy's coarsest, and its map goes through the coarsest graph's
// representatives (a base vertex that represents none maps to ~0), so that
// a comparison of the levels also covers what the way back starts from.
template <class G, class I, class W>
void spell_out(const G& base, Hierarchy<I, W>& h, std::vector<CoarsenLevel>& levels) {
    constexpr u64 kGone = ~u64(0);  // a vertex of the base that is no group's representative
    Groups<I, W> groups;
    init_groups(groups, base);
    std::vector<std::pair<u64, u64>> spans;
    for_each_level_backward(h.level_runs, h.merged_y.size(), [&](u64 first, u64 last) { spans.push_back({first, last}); });
    std::reverse(spans.begin(), spans.end());
    PodArray<I> rank;
    std::vector<u64> finer_rank(base.n);
    for (u64 v = 0; v < base.n; ++v) finer_rank[v] = v;
    u64 finer_n = base.n;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        const auto [first, last] = spans[s];
        const bool coarsest = s + 1 == spans.size();
        for (u64 i = first; i < last; ++i) merge_groups(groups, h.merged_x[i], h.merged_y[i]);
        CoarsenLevel level;
        level.graph = coarsest ? to_graph(h.coarsest.view()) : grouped_graph(base, groups, rank);
        if (coarsest) rank_groups(groups, rank);
        level.coarse_n = level.graph.n;
        // Every vertex of the finer level is a group alive there, in rank
        // order; its coarse vertex is the rank of its group now (at the
        // coarsest level: the position of its group's representative).
        const auto coarse_of = [&](u64 r) -> u64 {
            if (!coarsest) return rank[r];
            const I* reps = h.coarsest_rep.data();
            const I* end = reps + h.coarsest_rep.size();
            const I* at = std::lower_bound(reps, end, static_cast<I>(r));
            return at != end && static_cast<u64>(*at) == r ? static_cast<u64>(at - reps) : kGone;
        };
        level.cmap.assign(finer_n, 0);
        for (u64 v = 0; v < base.n; ++v) {
            if (finer_rank[v] != kGone) level.cmap[finer_rank[v]] = coarse_of(groups.group[v]);
        }
        finer_n = level.graph.n;
        levels.push_back(std::move(level));
        for (u64 v = 0; v < base.n; ++v) finer_rank[v] = alive(groups, v) ? static_cast<u64>(rank[v]) : kGone;
    }
}

// The levels, built as the driver builds them with ids of type I and
// weights of type W, spelled out.
template <class I, class W>
std::vector<CoarsenLevel> spelled_out_levels(const Graph& g, u64 target, const CoarsenTuning& tuning) {
    const bool symmetric = is_symmetric(g);
    Hierarchy<I, W> h =
        coarsen_hierarchy<I, W>(view_of(g), target, symmetric, strictly_ascending_without_loops(g), tuning);
    std::vector<CoarsenLevel> levels;
    for (Level<I, W>& l : h.levels) {
        if (l.transient) l.graph = rebuild_transient<I, W>(view_of(g), l.cmap, l.graph.n, tuning);
        CoarsenLevel level;
        level.graph = to_graph(l.graph.view());
        level.coarse_n = l.graph.n;
        level.cmap.assign(l.cmap.begin(), l.cmap.end());
        levels.push_back(std::move(level));
    }
    if (!h.grouped) return levels;
    if (base_is_input(h)) {
        spell_out(view_of(g), h, levels);
    } else {
        spell_out(base_of(h), h, levels);
    }
    return levels;
}

}  // namespace

// With the widths the driver would use for g, so that the comparison with
// the plain loop covers the driver's own instantiations.
std::vector<CoarsenLevel> multilevel_coarsen(const Graph& g, u64 target, const CoarsenTuning& tuning) {
    const CoarseWidths widths = coarse_widths(g.n, g.adjncy.size(), validate_for_partitioning(g));
    return with_coarse_widths(widths, [&]<class I, class W>() { return spelled_out_levels<I, W>(g, target, tuning); });
}

}  // namespace dravik
