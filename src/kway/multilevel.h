// The multilevel scheme of one call, on a validated input of ids I0 and
// weights W0 with coarse levels of ids I and weights W: down
// (coarsen/hierarchy.h), back (uncoarsen.h), and the cut of the result.
// Instantiated once per pair of widths the driver uses, in
// multilevel_w32.cpp and multilevel_w64.cpp (by the input's weights), which
// compile in parallel.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "coarsen/hierarchy.h"
#include "graph/csr.h"
#include "graph/edge_cut.h"
#include "kway/uncoarsen.h"

namespace dravik {

template <class I, class W, class I0, class W0>
std::pair<i64, PodArray<I0>> run_multilevel(const Csr<I0, W0>& input, u64 nparts, u64 passes, bool symmetric,
                                            bool canonical, const CoarsenTuning& tuning) {
    // The algorithm's coarsening target.
    const u64 target = std::max<u64>(20, 2 * nparts);
    Hierarchy<I, W> h = coarsen_hierarchy<I, W>(input.view(), target, symmetric, canonical, tuning);
    PodArray<I0> part = uncoarsen(input, h, nparts, passes, symmetric, tuning);
    const i64 cut = edge_cut_of<false>(input, std::span<const I0>(part.data(), part.size()));
    return {cut, std::move(part)};
}

// The widths the driver runs with: the coarse ids as wide as the input's at
// least, so that an input of 32-bit storage never meets 64-bit coarse ids
// (it falls back to a 64-bit copy instead, which takes more than 4 billion
// entries to need).
#define DRAVIK_MULTILEVEL(I, W, I0, W0) \
    template std::pair<i64, PodArray<I0>> run_multilevel<I, W, I0, W0>(const Csr<I0, W0>&, u64, u64, bool, bool, \
                                                                   const CoarsenTuning&)

extern DRAVIK_MULTILEVEL(u32, i32, u32, i32);
extern DRAVIK_MULTILEVEL(u32, i64, u32, i32);
extern DRAVIK_MULTILEVEL(u32, i64, u32, i64);
extern DRAVIK_MULTILEVEL(u64, i64, u64, i64);

}  // namespace dravik
