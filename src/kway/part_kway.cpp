#include "kway/part_kway.h"

#include <algorithm>
#include <limits>

#include "coarsen/hierarchy.h"
#include "graph/symmetry.h"
#include "graph/validate.h"
#include "kway/uncoarsen.h"

namespace dravik {

namespace {

template <class I, class W>
std::pair<i64, std::vector<u64>> run(const Graph& input, u64 nparts, u64 passes, bool symmetric, bool canonical) {
    const u64 target = std::max<u64>(20, 2 * nparts);
    Hierarchy<I, W> h = coarsen_hierarchy<I, W>(view_of(input), target, symmetric, canonical);
    std::vector<u64> part = uncoarsen(input, h, nparts, passes, symmetric);
    const i64 cut = edge_cut(input, part);
    return {cut, std::move(part)};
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
    // them all). The largest 32-bit value stays free: it marks "none".
    constexpr u64 kMax32 = std::numeric_limits<u32>::max();
    constexpr u64 kMaxW32 = static_cast<u64>(std::numeric_limits<i32>::max());
    const bool ids32 = n < kMax32 && g.adjncy.size() < kMax32;
    const bool w32 = bounds.abs_edges <= kMaxW32 && bounds.abs_vertices <= kMaxW32;
    if (ids32 && w32) return run<u32, i32>(g, nparts, passes, symmetric, canonical);
    if (ids32) return run<u32, i64>(g, nparts, passes, symmetric, canonical);
    return run<u64, i64>(g, nparts, passes, symmetric, canonical);
}

}  // namespace dravik
