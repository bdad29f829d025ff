/*
 * Validates a Graph for partitioning and derives the coarse levels' widths from its counts and
 * absolute weight sums.
 */
#include "graph/validate.h"

namespace dravik {

CoarseWidths coarse_widths(u64 n, u64 entries, const WeightBounds& bounds) {
    constexpr u64 kMax32 = std::numeric_limits<u32>::max();
    constexpr u64 kMaxW32 = static_cast<u64>(std::numeric_limits<i32>::max());
    // Strict less-than keeps the largest u32 value free as the "none" marker.
    return {n < kMax32 && entries < kMax32, bounds.abs_edges <= kMaxW32 && bounds.abs_vertices <= kMaxW32};
}

WeightBounds validate_for_partitioning(const Graph& g) { return validate(csr_of(g)).bounds; }

}  // namespace dravik
