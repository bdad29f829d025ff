// The balance limit of refinement.
#pragma once

#include "base/types.h"

namespace dravik {

// ceil(1.05 * total / nparts), computed in double precision in exactly that
// order: total to the nearest double, times the double nearest 1.05, divided
// by nparts as a double, rounded up, converted back. Only the receiving part
// of a move is held to it.
i64 max_part_weight(i64 total, u64 nparts);

}  // namespace dravik
