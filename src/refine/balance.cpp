/*
 * Computes the largest weight a part may reach when a move sends a vertex into it.
 */
#include "refine/balance.h"

#include <cmath>

namespace dravik {

i64 max_part_weight(i64 total, u64 nparts) {
    // For example, total 100 and 4 parts gives 105 / 4 = 26.25, which rounds up to 27.
    const double limit = std::ceil(static_cast<double>(total) * 1.05 / static_cast<double>(nparts));
    return static_cast<i64>(limit);
}

}  // namespace dravik
