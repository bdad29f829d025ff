// Rebalancing: moves vertices out of parts above their limits until none
// is, losing as little cut as it can.
//
// Every vertex of an overloaded part waits in a heap keyed by the loss of
// its best move per unit of weight moved: the best move among the parts it
// has entries into with room for it, or else to the lightest part with
// room, at the loss of its whole connection to its own part. The best is
// taken while its part is still overloaded; its neighbours' keys are
// updated. When nothing with room is left (possible only with vertex
// weights), vertices still move from the heaviest part to the lightest
// while that lowers the heavier of the two, so the largest part comes out
// as small as these moves make it.
#pragma once

#include "balanced/parts.h"

namespace dravik::balanced {

void rebalance(const WorkGraph& g, Parts& p);

}  // namespace dravik::balanced
