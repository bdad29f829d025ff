#include "refine/fm_refine.h"

#include <cmath>

#include "graph/compact.h"
#include "refine/refiner.h"

namespace dravik {

i64 max_part_weight(i64 total, u64 nparts) {
    const double limit = std::ceil(static_cast<double>(total) * 1.05 / static_cast<double>(nparts));
    return static_cast<i64>(limit);
}

void fm_refine(const Graph& g, std::vector<u64>& part, u64 nparts, u64 max_passes) {
    if (max_passes == 0 || nparts < 2 || g.n == 0) return;
    if (part.size() < g.n) fail_index("part", g.n - 1, part.size());
    const InputView v = view_of(g);
    Transposed rev;
    const bool symmetric = is_symmetric(g);
    if (!symmetric) rev = transpose(v);
    CsrTopology<InputView> topo{v, symmetric ? nullptr : &rev};
    Refiner<CsrTopology<InputView>, u64> refiner(topo, part.data(), nparts);
    refiner.start();
    refiner.refine(max_passes);
}

}  // namespace dravik
