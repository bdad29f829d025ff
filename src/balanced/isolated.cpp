#include "balanced/isolated.h"

#include <algorithm>

#include "balanced/multilevel.h"
#include "balanced/subgraph.h"
#include "base/cancel.h"

namespace dravik::balanced {

void partition_around_isolated(const WorkGraph& g, u32 k, const PodArray<i64>& limits, i64 final_limit,
                               const Settings& s, u64 seed, PodArray<u32>& part) {
    const u32 n = g.n;
    u32 isolated = 0;
    for (u32 u = 0; u < n; ++u) isolated += g.degree(u) == 0;
    // Too few connected vertices to give each part a share of them: the
    // whole graph is partitioned as it is.
    if (isolated == 0 || n - isolated < 2 * u64(k)) {
        multilevel_partition(g, k, limits, final_limit, false, s, seed, part);
        return;
    }
    PodArray<u32> lone(n);
    for (u32 u = 0; u < n; ++u) lone[u] = g.degree(u) == 0;
    WorkGraph core;
    PodArray<u32> original;
    induced_subgraph(g, lone, 0, core, original);
    PodArray<u32> core_part;
    multilevel_partition(core, k, limits, final_limit, false, s, seed, core_part);
    part.assign(n, 0);
    PodArray<i64> weight(k, 0);
    for (u32 i = 0; i < core.n; ++i) {
        part[original[i]] = core_part[i];
        weight[core_part[i]] += core.vwgt[i];
    }
    core_part.release();
    original.release();
    // The lone vertices, heaviest first (ties by id), each into the part
    // with the most room left (ties: the lowest part): with unit weights
    // every part ends within its limit whenever the limits hold the total.
    PodArray<u32> order;
    order.reserve(isolated);
    for (u32 u = 0; u < n; ++u) {
        if (lone[u]) order.push_back(u);
    }
    if (g.max_vertex_weight > 1) {
        std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return g.vwgt[a] > g.vwgt[b]; });
    }
    // A max-heap of (room, -part) pairs, kept by hand so that ties go to the
    // lowest part whatever the heap's layout.
    struct Room {
        i64 room;
        u32 q;
    };
    const auto less = [](const Room& a, const Room& b) { return a.room != b.room ? a.room < b.room : a.q > b.q; };
    PodArray<Room> heap(k);
    for (u32 q = 0; q < k; ++q) heap[q] = {limits[q] - weight[q], q};
    std::make_heap(heap.begin(), heap.end(), less);
    Ticker tick;
    for (const u32 u : order) {
        tick(1);
        std::pop_heap(heap.begin(), heap.end(), less);
        Room& top = heap[k - 1];
        part[u] = top.q;
        top.room -= g.vwgt[u];
        std::push_heap(heap.begin(), heap.end(), less);
    }
}

}  // namespace dravik::balanced
