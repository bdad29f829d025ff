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
    // The algorithm's coarsening target and pass cap.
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
    return with_coarse_widths(coarse_widths(n, g.adjncy.size(), bounds), [&]<class I, class W>() {
        return run<I, W>(g, nparts, passes, symmetric, canonical);
    });
}

}  // namespace dravik
