// The way back, paired with the way down of coarsen/hierarchy.h: partition
// the coarsest level by recursive bisection, refine it, then carry the parts
// back level by level to the input, refining after every projection. Its
// plain form (part_kway in tests/reference/reference.cpp) projects the parts
// onto every level's graph through the level's cmap and calls a fresh
// refinement (refine/fm_refine.h) there; here:
//
//   * grouped levels (coarsest first): one move engine over the base's ids
//     carries from level to level; each level splits the pairs its pass
//     merged (refine/split.h) and then refines (docs/design.md, argument
//     (c)). The engine starts from the coarsest graph's lists
//     (start_engine_coarse) and its vertices are the representatives
//     (coarsest_rep), which order the vertices of every level as the level's
//     own ids do (argument (b)), so ties break the same way. A split learns
//     the absorbed group's connections by walking the smaller side, or from
//     subtree sums when the walks would add up to more than the base;
//   * explicit levels: a fresh engine per level, which looks for vertices
//     with a neighbour in another part only among the fine vertices whose
//     coarse vertex had a table (every other one has all its neighbours in
//     its own part, by T at the coarser level).
#pragma once

#include <type_traits>
#include <vector>

#include "base/cancel.h"
#include "base/heavy.h"
#include "base/trace.h"
#include "coarsen/checks.h"
#include "coarsen/hierarchy.h"
#include "coarsen/tuning.h"
#include "graph/csr.h"
#include "graph/transpose.h"
#include "partition/initial_partition.h"
#include "refine/move_engine.h"
#include "refine/split.h"
#include "refine/subtree_sums.h"
#include "refine/topology.h"

namespace dravik {

// Refines `part` on graph view `g` as a fresh refinement call would, looking
// for vertices with a neighbour in another part only among `touching` (all
// when null); when
// `tabled` is given, it receives which vertices ended with a table.
template <class G, class P>
void refine_level(const G& g, P* part, u64 nparts, u64 passes, bool symmetric, const PodArray<u64>* touching,
                  PodArray<unsigned char>* tabled) {
    Transposed<typename G::Id, typename G::Weight> transposed;
    if (!symmetric) transposed = transpose<typename G::Id, typename G::Weight>(g);
    const CsrTopology<G> topo{g, symmetric ? nullptr : &transposed};
    MoveEngine<CsrTopology<G>, P> engine;
    start_engine(engine, topo, part, nparts, touching);
    refine_passes(engine, passes);
    if (tabled != nullptr) {
        tabled->assign(g.n, 0);
        for (u64 v = 0; v < g.n; ++v) (*tabled)[v] = has_table(engine.tables, v);
    }
}

// Projects the parts of a level onto the next finer graph, and lists the
// finer vertices whose coarse vertex had a table.
template <class I, class P, class Q>
void project(const PodArray<I>& cmap, const Q* coarse_part, const PodArray<unsigned char>& tabled, P* fine_part,
             PodArray<u64>& touching) {
    touching.clear();
    Ticker tick;
    for (u64 v = 0; v < cmap.size(); ++v) {
        const u64 c = cmap[v];
        fine_part[v] = static_cast<P>(coarse_part[c]);
        if (tabled[c]) touching.push_back(v);
    }
    tick(cmap.size());
}

// Refinement from the coarsest grouped level down to the base: the first
// call on the coarsest level, then one per level after splitting the pairs
// its pass merged, last merge first. Splits walk when Sums is NoSums, else
// they read the subtree sums `sums`.
template <class G, class I, class W, class P, class Sums>
void refine_grouped_levels(const G& base, const G* transposed, Hierarchy<I, W>& h, Groups<I, W>& groups, Sums* sums,
                           u64 nparts, u64 passes, P* part, PodArray<unsigned char>* tabled) {
    using Topo = GroupTopology<G, I, W, Sums>;
    const Topo topo{base, groups, sums, transposed};
    MoveEngine<Topo, P> engine;
    start_engine_coarse(engine, topo, part, nparts, h.coarsest.view(), h.coarsest_rep.data());
    refine_passes(engine, passes);
    Ticker tick;
    for_each_level_backward(h.level_runs, h.merged_y.size(), [&](u64 first, u64 last) {
        for (u64 i = last; i-- > first;) {
            const u64 y = h.merged_y[i];
            const u64 x = h.merged_x[i];
            split_groups(groups, x, y);
            if constexpr (std::is_same_v<Sums, NoSums>) {
                split_walking(engine, x, y);
                count_path(Path::split_walking);
                tick(entries_both_ways(groups, y) + 16);
            } else {
                const i64 between = h.merged_w[i];
                split_sums(*sums, x, y, between);
                DRAVIK_HEAVY_CHECK(HeavyKind::sums, entries_both_ways(groups, y), sums_mismatch(*sums, y, part[x]));
                const u64 count = sums->other.count(y);
                split_from_sums(engine, x, y, count != 0 ? sums->other.slots(y) : nullptr, count,
                                static_cast<i64>(sums->out[y]), between);
                count_path(Path::split_from_sums);
                tick(count + 16);
            }
        }
        DRAVIK_HEAVY_CHECK(HeavyKind::groups, base.n, groups_mismatch(base, groups, transposed));
        refine_passes(engine, passes);
    });
    if (tabled != nullptr) {
        tabled->assign(base.n, 0);
        for (u64 v = 0; v < base.n; ++v) (*tabled)[v] = has_table(engine.tables, v);
    }
}

// The grouped levels, coarsest first, from the initial partition of the
// coarsest to the base's parts in `part` (and, when `tabled` is given, which
// base vertices have a table).
template <class G, class I, class W, class P>
void refine_grouped(const G& base, Hierarchy<I, W>& h, u64 nparts, u64 passes, P* part,
                    PodArray<unsigned char>* tabled, const CoarsenTuning& tuning) {
    // The entries that name a group, on a base that is not symmetric: its
    // members' transposed entries.
    Transposed<typename G::Id, typename G::Weight> base_transposed;
    if (!h.mirrored) base_transposed = transpose<typename G::Id, typename G::Weight>(base);
    const G transposed_view = base_transposed.view();
    const G* transposed = h.mirrored ? nullptr : &transposed_view;
    Groups<I, W> groups;
    replay_merges(base, transposed, h, groups);
    DRAVIK_HEAVY_CHECK(HeavyKind::groups, base.n, groups_mismatch(base, groups, transposed));
    const View<I, W> coarsest = h.coarsest.view();
    {
        const std::vector<u64> initial = initial_partition(to_graph(coarsest), nparts);
        for (u64 i = 0; i < coarsest.n; ++i) part[h.coarsest_rep[i]] = static_cast<P>(initial[i]);
    }
    // Walking the absorbed groups costs their entries, summed over all
    // merges; the subtree sums cost one sweep of the base (its entries and
    // vertices) and a few words a vertex. Only hierarchies that absorb big
    // groups again and again (hubs taking hubs) pay for the sums.
    u64 walks = 0;
    for (u64 i = 0; i < h.merged_y.size(); ++i) walks += entries_both_ways(groups, h.merged_y[i]);
    const u64 factor = tuning.sums_walk_factor;
    if (factor != 0 && walks <= factor * base.entries() + base.n) {
        refine_grouped_levels(base, transposed, h, groups, static_cast<NoSums*>(nullptr), nparts, passes, part,
                              tabled);
        return;
    }
    SubtreeSums<G, I, W, P> sums;
    build_sums(sums, base, transposed, groups, part, h.merged_x.data(), h.merged_y.data(), h.merged_w.data(),
               h.merged_y.size());
    refine_grouped_levels(base, transposed, h, groups, &sums, nparts, passes, part, tabled);
}

// Partitions the coarsest level of `h` and carries the parts back to the
// input graph (validated), refining at every level with at most `passes`
// passes. The parts come in the input's id type: they are below nparts,
// which is below n.
template <class I, class W, class I0, class W0>
PodArray<I0> uncoarsen(const Csr<I0, W0>& input, Hierarchy<I, W>& h, u64 nparts, u64 passes, bool symmetric,
                       const CoarsenTuning& tuning) {
    const View<I0, W0> in = input.view();
    std::vector<Level<I, W>>& levels = h.levels;
    PodArray<I0> final_part;
    PodArray<unsigned char> tabled;
    PodArray<u64> touching;
    if (levels.empty()) {
        final_part.assign(input.n, 0);
        if (h.grouped) {
            refine_grouped(in, h, nparts, passes, final_part.data(), nullptr, tuning);
        } else {
            // No level at all: a small graph, or one whose first pass formed
            // no pair. The initial partition reads a Graph.
            const std::vector<u64> initial = initial_partition(to_graph(in), nparts);
            for (u64 v = 0; v < input.n; ++v) final_part[v] = static_cast<I0>(initial[v]);
            refine_level(in, final_part.data(), nparts, passes, symmetric, nullptr, nullptr);
        }
        return final_part;
    }
    PodArray<I> part;
    if (h.grouped) {
        part.resize(base_of(h).n);
        refine_grouped(base_of(h), h, nparts, passes, part.data(), &tabled, tuning);
        h.merged_x.release();
        h.merged_y.release();
        h.merged_w.release();
    } else {
        const View<I, W> coarsest = levels.back().graph.view();
        const std::vector<u64> initial = initial_partition(to_graph(coarsest), nparts);
        part.resize(coarsest.n);
        for (u64 v = 0; v < coarsest.n; ++v) part[v] = static_cast<I>(initial[v]);
        refine_level(coarsest, part.data(), nparts, passes, symmetric, nullptr, &tabled);
    }
    for (u64 i = levels.size(); i-- > 1;) {
        PodArray<I> fine(levels[i].cmap.size());
        project(levels[i].cmap, part.data(), tabled, fine.data(), touching);
        levels[i] = Level<I, W>{};
        part = std::move(fine);
        Level<I, W>& level = levels[i - 1];
        if (level.transient) {
            // Built again now that the coarser graph is gone (the first
            // level, over the input: coarsen/transient_level.h).
            level.graph = rebuild_transient<I, W>(in, level.cmap, level.graph.n, tuning);
            level.transient = false;
        }
        refine_level(level.graph.view(), part.data(), nparts, passes, symmetric, &touching, &tabled);
    }
    levels[0].graph = CompactGraph<I, W>{};  // only its map is read from here on
    final_part.resize(input.n);
    project(levels[0].cmap, part.data(), tabled, final_part.data(), touching);
    levels.clear();
    part.release();
    refine_level(in, final_part.data(), nparts, passes, symmetric, &touching, nullptr);
    return final_part;
}

}  // namespace dravik
