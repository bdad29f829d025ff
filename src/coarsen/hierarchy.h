// The coarsening hierarchy of one call: explicit levels while passes shrink
// the graph a lot, then, once they stall, levels kept as their changes over
// the last explicit graph (groups.h, delta.h).
#pragma once

#include <algorithm>
#include <vector>

#include "coarsen/delta.h"
#include "coarsen/explicit.h"

namespace dravik {

template <class I, class W>
struct Level {
    CompactGraph<I, W> graph;
    PodArray<I> cmap;  // finer vertex -> vertex of this level
};

template <class I, class W>
struct Hierarchy {
    std::vector<Level<I, W>> levels;  // explicit levels, finest first
    // Levels after the last explicit one, as merges over its graph (the
    // base): level j merged merged[ends[j-1] .. ends[j]) into their groups.
    bool grouped = false;
    Groups<I> groups;
    PodArray<I> merged;
    std::vector<u64> ends;

    u64 level_count() const { return levels.size() + ends.size(); }
    View<I, W> base() const { return levels.back().graph.view(); }
};

// A pass that pairs fewer than this share of the vertices starts the grouped
// levels: from then on the explicit graphs would be near copies of each other.
constexpr u64 kStallShare = 4;  // pairs * 4 < n

// Coarsens until at most `target` vertices remain or a pass forms no pair.
// Grouped levels need a symmetric graph (a group's entries are also the
// entries that name it); an asymmetric one keeps every level explicit.
template <class I, class W>
Hierarchy<I, W> coarsen_hierarchy(const InputView& in, u64 target, bool symmetric) {
    Hierarchy<I, W> h;
    CoarsenScratch scratch;
    u64 n = in.n;
    while (n > target) {
        Matching<I> m;
        if (h.levels.empty()) {
            match(in, m, scratch);
        } else {
            match(h.base(), m, scratch);
        }
        if (m.coarse_n >= n) break;
        // The grouped levels start from a coarse graph (strictly ascending
        // lists, merged weights), on which the heaviest entry is simply the
        // heaviest neighbour; this pass is redone there.
        if (symmetric && !h.levels.empty() && m.pairs() * kStallShare < n) {
            h.grouped = true;
            break;
        }
        Level<I, W> level;
        level.graph = h.levels.empty() ? contract<I, W>(in, m) : contract<I, W>(h.base(), m);
        level.cmap = std::move(m.cmap);
        n = level.graph.n;
        h.levels.push_back(std::move(level));
    }
    if (!h.grouped) return h;
    const View<I, W> base = h.base();
    h.groups.init(base);
    DeltaCoarsener<View<I, W>, I> delta(base, h.groups);
    while (delta.alive() > target && delta.pass(h.merged)) h.ends.push_back(h.merged.size());
    if (h.ends.empty()) h.grouped = false;
    return h;
}

// The graph of the current grouped level, vertices numbered by rank of their
// representative; `rank` receives that number for every alive representative.
template <class G, class I>
Graph grouped_graph(const G& base, const Groups<I>& groups, PodArray<I>& rank) {
    const u64 nb = base.n;
    rank.resize(nb);
    u64 n = 0;
    for (u64 v = 0; v < nb; ++v) {
        if (groups.alive(v)) rank[v] = static_cast<I>(n++);
    }
    Graph g;
    g.n = n;
    g.xadj.reserve(n + 1);
    g.xadj.push_back(0);
    g.vwgt.reserve(n);
    std::vector<std::pair<u64, i64>> list;
    PodArray<u64> slot(nb, ~u64(0));
    for (u64 v = 0; v < nb; ++v) {
        if (!groups.alive(v)) continue;
        list.clear();
        GroupTopology<G, I>{base, groups}.for_each_entry(v, [&](u64 x, i64 w) {
            if (slot[x] == ~u64(0)) {
                slot[x] = list.size();
                list.push_back({x, 0});
            }
            list[slot[x]].second += w;
        });
        for (const auto& e : list) slot[e.first] = ~u64(0);
        std::sort(list.begin(), list.end());
        for (const auto& [x, w] : list) {
            g.adjncy.push_back(rank[x]);
            g.adjwgt.push_back(w);
        }
        g.xadj.push_back(g.adjncy.size());
        g.vwgt.push_back(groups.weight(v));
    }
    return g;
}

}  // namespace dravik
