#include "kway/part_kway.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "cancel.h"
#include "coarsen/hierarchy.h"
#include "coarsen/tuning.h"
#include "partition/initial_partition.h"
#include "refine/refiner.h"
#include "refine/sums.h"

namespace dravik {

namespace {


template <class G>
Graph graph_of(const G& v) {
    Graph g;
    g.n = v.n;
    g.xadj.resize(v.n + 1);
    const u64 base = v.n == 0 ? 0 : v.xadj[0];
    for (u64 i = 0; i <= v.n; ++i) g.xadj[i] = static_cast<u64>(v.xadj[i]) - base;
    const u64 m = v.entries();
    g.adjncy.resize(m);
    g.adjwgt.resize(m);
    for (u64 e = 0; e < m; ++e) {
        g.adjncy[e] = static_cast<u64>(v.adjncy[base + e]);
        g.adjwgt[e] = static_cast<i64>(v.ew(base + e));
    }
    g.vwgt.resize(v.n);
    for (u64 i = 0; i < v.n; ++i) g.vwgt[i] = static_cast<i64>(v.vw(i));
    return g;
}

// Refines `part` on graph view `g` as a fresh refinement call would, looking
// for boundary vertices only among `candidates` (all when null).
template <class G, class P>
void refine_level(const G& g, P* part, u64 nparts, u64 passes, bool symmetric, const std::vector<u64>* candidates,
                  std::vector<unsigned char>* tabled) {
    Transposed rev;
    if (!symmetric) rev = transpose(g);
    CsrTopology<G> topo{g, symmetric ? nullptr : &rev};
    Refiner<CsrTopology<G>, P> refiner(topo, part, nparts);
    refiner.start(candidates);
    refiner.refine(passes);
    if (tabled != nullptr) {
        tabled->assign(g.n, 0);
        for (u64 v = 0; v < g.n; ++v) (*tabled)[v] = refiner.has_table(v);
    }
}

// Projects the parts of a level onto the next finer graph, and lists the
// finer vertices whose coarse vertex had a table: every other one has all
// its neighbours in its own part.
template <class I, class P, class Q>
void project(const PodArray<I>& cmap, const Q* coarse_part, const std::vector<unsigned char>& tabled, P* fine_part,
             std::vector<u64>& candidates) {
    candidates.clear();
    Ticker tick;
    for (u64 v = 0; v < cmap.size(); ++v) {
        const u64 c = cmap[v];
        fine_part[v] = static_cast<P>(coarse_part[c]);
        if (tabled[c]) candidates.push_back(v);
    }
    tick(cmap.size());
}

// The grouped levels, coarsest first: one refinement state over the base
// graph's ids carries from level to level, each level splitting the pairs its
// pass merged. Leaves the base graph's parts in `part` and, when `tabled` is
// given, which of its vertices have a table.
// Groups that also tell their subtree sums when a group moves.
template <class G, class I, class W, class S>
struct SummedGroupTopology : GroupTopology<G, I, W> {
    S* sums;
    void moved(u64 u, u64 from, u64 to) const { sums->moved(u, from, to); }
};

// Refinement from the coarsest grouped level down to the base: the first
// call on the coarsest level, then one per level after splitting the pairs
// its pass merged. A split learns what it needs either by walking the
// absorbed group's members (`sums` null) or from the subtree sums.
template <class G, class I, class W, class P, class Topo, class SumsPtr>
void refine_levels(const G& base, Hierarchy<I, W>& h, Groups<I, W>& groups, const Topo& topo, SumsPtr sums,
                   u64 nparts, u64 passes, P* part, std::vector<unsigned char>* tabled) {
    Refiner<Topo, P> refiner(topo, part, nparts);
    refiner.start_coarse(h.coarsest.view(), h.coarsest_rep.data());
    refiner.refine(passes);
    Ticker tick;
    h.level_runs.for_each_level_backward(h.merged_y.size(), [&](u64 first, u64 last) {
        for (u64 i = last; i-- > first;) {
            const u64 y = h.merged_y[i];
            const u64 x = h.merged_x[i];
            groups.unmerge(x, y);
            if constexpr (std::is_same_v<SumsPtr, std::nullptr_t>) {
                refiner.split(x, y);
                tick(groups.entry_bound(y) + 16);
            } else {
                const i64 w = h.merged_w[i];
                sums->unmerge(x, y, w);
                u64 count = 0;
                const SumSlot* other = sums->other(y, &count);
                refiner.split_known(x, y, other, count, sums->out(y), w);
                tick(count + 16);
            }
        }
        refiner.refine(passes);
    });
    if (tabled != nullptr) {
        tabled->assign(base.n, 0);
        for (u64 v = 0; v < base.n; ++v) (*tabled)[v] = refiner.has_table(v);
    }
}

// The grouped levels, coarsest first: one refinement state over the base
// graph's ids carries from level to level. Leaves the base graph's parts in
// `part` and, when `tabled` is given, which of its vertices have a table.
template <class G, class I, class W, class P>
void refine_grouped(const G& base, Hierarchy<I, W>& h, u64 nparts, u64 passes, P* part,
                    std::vector<unsigned char>* tabled) {
    Groups<I, W> groups;
    replay_merges(base, h, groups);
    const View<I, W> coarsest = h.coarsest.view();
    {
        const std::vector<u64> initial = initial_partition(graph_of(coarsest), nparts);
        for (u64 i = 0; i < coarsest.n; ++i) part[h.coarsest_rep[i]] = static_cast<P>(initial[i]);
    }
    // Walking the absorbed groups costs their entries, summed over all
    // merges; the subtree sums cost one sweep of the base and a few words a
    // vertex. Only hierarchies that absorb big groups again and again (hubs
    // taking hubs) pay for the sums.
    u64 walks = 0;
    for (u64 i = 0; i < h.merged_y.size(); ++i) walks += groups.entry_bound(h.merged_y[i]);
    const u64 factor = coarsen_tuning().sums_walk_factor;
    if (factor != 0 && walks <= factor * base.entries() + base.n) {
        const GroupTopology<G, I, W> topo{base, groups};
        refine_levels(base, h, groups, topo, nullptr, nparts, passes, part, tabled);
        return;
    }
    using Sums = SubtreeSums<G, Groups<I, W>, I, W, P>;
    Sums sums(base, groups, part);
    sums.build(h.merged_x.data(), h.merged_y.data(), h.merged_w.data(), h.merged_y.size());
    using Topo = SummedGroupTopology<G, I, W, Sums>;
    const Topo topo{{base, groups}, &sums};
    refine_levels(base, h, groups, topo, &sums, nparts, passes, part, tabled);
}

template <class I, class W>
std::pair<i64, std::vector<u64>> run(const Graph& input, u64 nparts, u64 passes, bool symmetric, bool canonical) {
    const InputView in = view_of(input);
    const u64 target = std::max<u64>(20, 2 * nparts);
    Hierarchy<I, W> h = coarsen_hierarchy<I, W>(in, target, symmetric, canonical);
    std::vector<Level<I, W>>& levels = h.levels;

    std::vector<u64> final_part;
    std::vector<unsigned char> tabled;
    std::vector<u64> candidates;
    if (levels.empty()) {
        final_part.resize(input.n);
        if (h.grouped) {
            refine_grouped(in, h, nparts, passes, final_part.data(), nullptr);
        } else {
            final_part = initial_partition(input, nparts);
            refine_level(in, final_part.data(), nparts, passes, symmetric, nullptr, nullptr);
        }
        return {edge_cut(input, final_part), std::move(final_part)};
    }
    PodArray<I> part;
    if (h.grouped) {
        part.resize(h.base().n);
        refine_grouped(h.base(), h, nparts, passes, part.data(), &tabled);
        h.merged_x.release();
        h.merged_y.release();
        h.merged_w.release();
    } else {
        const View<I, W> coarsest = levels.back().graph.view();
        const std::vector<u64> initial = initial_partition(graph_of(coarsest), nparts);
        part.resize(coarsest.n);
        for (u64 v = 0; v < coarsest.n; ++v) part[v] = static_cast<I>(initial[v]);
        refine_level(coarsest, part.data(), nparts, passes, symmetric, nullptr, &tabled);
    }
    for (u64 i = levels.size(); i-- > 1;) {
        const View<I, W> finer = levels[i - 1].graph.view();
        PodArray<I> fine(finer.n);
        project(levels[i].cmap, part.data(), tabled, fine.data(), candidates);
        levels[i] = Level<I, W>{};
        part = std::move(fine);
        refine_level(finer, part.data(), nparts, passes, symmetric, &candidates, &tabled);
    }
    final_part.resize(input.n);
    project(levels[0].cmap, part.data(), tabled, final_part.data(), candidates);
    levels.clear();
    part.release();
    refine_level(in, final_part.data(), nparts, passes, symmetric, &candidates, nullptr);
    return {edge_cut(input, final_part), std::move(final_part)};
}

}  // namespace

std::pair<i64, std::vector<u64>> part_kway(const Graph& g, u64 nparts) { return part_kway_with_passes(g, nparts, 10); }

std::pair<i64, std::vector<u64>> part_kway_with_passes(const Graph& g, u64 nparts, u64 passes) {
    const u64 n = g.n;
    if (n == 0) return {0, {}};
    if (nparts < 2) return {0, std::vector<u64>(n, 0)};
    if (nparts >= n) {
        std::vector<u64> identity(n);
        for (u64 v = 0; v < n; ++v) identity[v] = v;
        const i64 cut = edge_cut(g, identity);
        return {cut, std::move(identity)};
    }
    const WeightBounds bounds = validate_for_partitioning(g);
    const bool symmetric = is_symmetric(g);
    const bool canonical = symmetric && strictly_ascending_without_loops(g);
    // Coarse levels use 32-bit ids and offsets when they fit, and 32-bit
    // weights when every weight sum of the call does (the absolute sums bound
    // them all).
    constexpr u64 kMax32 = std::numeric_limits<u32>::max();
    constexpr u64 kMaxW32 = static_cast<u64>(std::numeric_limits<i32>::max());
    const bool ids32 = n < kMax32 && g.adjncy.size() < kMax32;
    const bool w32 = bounds.abs_edges <= kMaxW32 && bounds.abs_vertices <= kMaxW32;
    if (ids32 && w32) return run<u32, i32>(g, nparts, passes, symmetric, canonical);
    if (ids32) return run<u32, i64>(g, nparts, passes, symmetric, canonical);
    return run<u64, i64>(g, nparts, passes, symmetric, canonical);
}

}  // namespace dravik
