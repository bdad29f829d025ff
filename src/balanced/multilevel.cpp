/*
 * Partitions a graph by coarsening it level by level, partitioning the coarsest level, then
 * projecting the parts back up and refining at each level. Each Level holds a contracted graph and
 * the map from the finer graph's vertices to its vertices. Levels are pushed on the way down and
 * freed in reverse on the way back. The coarsest partition comes from a flat bisection when the
 * call is itself a bisection, and from recursive bisection otherwise.
 */
#include "balanced/multilevel.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "balanced/bisection.h"
#include "balanced/clustering.h"
#include "balanced/contraction.h"
#include "balanced/fm.h"
#include "balanced/initial.h"
#include "balanced/label_refine.h"
#include "balanced/moves.h"
#include "balanced/parts.h"
#include "balanced/random.h"
#include "balanced/rebalance.h"
#include "balanced/two_way_fm.h"

namespace dravik::balanced {

namespace {

struct Level {
    WorkGraph graph;
    PodArray<u32> map;  // each vertex of the finer graph to its vertex here
};

// The cluster cap: the slack of the tightest part, measured against the
// parts' shares of the weight in the ratio of their limits.
i64 cluster_cap(const WorkGraph& g, u32 k, const PodArray<i64>& limits, const Settings& s) {
    // Summed in 128 bits because k limits of up to 2^63 - 1 each can overflow 64 bits.
    __int128 sum = 0;
    for (u32 q = 0; q < k; ++q) sum += limits[q];
    const i64 total = g.total_weight;
    i64 slack = -1;
    for (u32 q = 0; q < k; ++q) {
        // Example: total 100 and limits 60 and 60 (sum 120) give each part a share of 50 and a
        // slack of 10; d is clamped into [0, total].
        const __int128 share = sum <= 0 ? 0 : static_cast<__int128>(total) * limits[q] / sum;
        const __int128 d = limits[q] - share;
        const i64 dq = d < 0 ? 0 : d > total ? total : static_cast<i64>(d);
        if (slack < 0 || dq < slack) slack = dq;
    }
    // Example: total 6400, k = 2 and 64 clusters per part give 50, so clusters can still form when
    // every limit equals its share.
    const i64 floor_cap = total / (static_cast<i64>(k) * s.min_clusters_per_part);
    return std::max<i64>({slack, floor_cap, 1});
}

// The flags of the vertices that have a neighbour in another part, among
// those p.border flags (all when it is empty).
void find_border(const WorkGraph& g, const Parts& p, PodArray<unsigned char>& out) {
    out.resize(g.n);
    // Only flagged vertices are scanned; with no flags kept, every vertex is.
    for (u32 u = 0; u < g.n; ++u) out[u] = may_border(p, u) && on_boundary(g, p, u);
}

void refine(const WorkGraph& g, Parts& p, const Settings& s, u64 seed) {
    // Rebalancing first lets label propagation and FM start within the limits where it can. The
    // last pass leaves the level as balanced as rebalance can make it.
    rebalance(g, p);
    label_refine(g, p, s.label_rounds, seed);
    if (p.k == 2) {
        two_way_fm(g, p, s.two_way);
    } else {
        FmSettings fm = s.fm;
        fm.seed = mix64(seed ^ 0xf0);
        fm_refine(g, p, fm);
    }
    rebalance(g, p);
}

}  // namespace

void multilevel_partition(const WorkGraph& g, u32 k, const PodArray<i64>& limits, i64 final_limit,
                          bool as_bisection, const Settings& s, u64 seed, PodArray<u32>& part) {
    // The way down.
    std::vector<Level> levels;
    u64 stop = s.bisection_coarsest;
    if (!as_bisection) {
        // bit_width(k - 1) is the number of split rounds. Example: k = 8 gives 3, times 2 tries is
        // 6, so stop = min(8000, 2n / 6), but at least 160.
        const u64 splits = static_cast<u64>(std::bit_width(k - 1)) * std::max<u32>(s.bisection_tries, 1);
        stop = std::min<u64>(s.coarsest_per_part * k, s.coarsest_budget * g.n / splits);
        stop = std::max<u64>({stop, s.min_coarsest_per_part * k, 2});
    }
    ClusteringSettings cs;
    // Computed once from the finest graph and used at every level.
    cs.cap = cluster_cap(g, k, limits, s);
    cs.rounds = s.clustering_rounds;
    const WorkGraph* current = &g;
    while (current->n > stop) {
        cs.seed = mix64(seed + levels.size());
        Level level;
        cluster_vertices(*current, cs, level.map);
        contract(*current, level.map, level.graph);
        const u64 before = current->n, after = level.graph.n;
        // No vertex merged, so the contracted copy is dropped and this graph stays the coarsest.
        if (after == before) break;
        levels.push_back(std::move(level));
        // Reassigned right after each push_back, because growing the vector may move earlier
        // levels.
        current = &levels.back().graph;
        // Example with min_shrink 20: going from 1000 to 960 vertices removes 40, and 40 * 20 =
        // 800 < 1000, so coarsening stops after keeping this level.
        if ((before - after) * s.min_shrink < before) break;
    }

    // The coarsest graph's partition.
    Parts p;
    p.k = k;
    p.limit = limits;
    if (as_bisection) {
        BisectionSettings b = s.bisection;
        b.seed = mix64(seed ^ 0xc0a5);
        flat_bisection(*current, limits[0], limits[1], b, p.of);
    } else {
        recursive_bisection(*current, k, 0, final_limit, true, s, mix64(seed ^ 0x1b), p.of);
    }
    // The bisection calls fill only p.of, so part weights are counted here.
    recount_weights(*current, p);
    refine(*current, p, s, mix64(seed ^ (levels.size() << 8)));

    // The way back.
    PodArray<unsigned char> border;
    // Runs i from the coarsest level down to 0; level i was contracted from the graph one step
    // finer.
    for (u64 i = levels.size(); i-- > 0;) {
        const WorkGraph& finer = i == 0 ? g : levels[i - 1].graph;
        const PodArray<u32>& map = levels[i].map;
        // Must run before p.of is replaced, since it reads the coarse graph's parts. On the first
        // pass p.border is empty, so every coarse vertex is checked.
        find_border(levels[i].graph, p, border);
        PodArray<u32> fine(finer.n);
        for (u32 u = 0; u < finer.n; ++u) fine[u] = p.of[map[u]];
        p.of = std::move(fine);
        p.border.resize(finer.n);
        // A fine vertex inherits its coarse vertex's flag: if the coarse vertex had no neighbour
        // in another part, none of its fine vertices has one either.
        for (u32 u = 0; u < finer.n; ++u) p.border[u] = border[map[u]];
        // The level's graph and map are no longer needed once projected, so their memory is
        // released before refining.
        levels[i].graph = WorkGraph();
        levels[i].map = PodArray<u32>();
        refine(finer, p, s, mix64(seed ^ (i << 8)));
    }
    part = std::move(p.of);
}

}  // namespace dravik::balanced
