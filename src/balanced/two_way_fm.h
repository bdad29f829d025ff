// FM refinement of a bisection, in passes over the whole boundary.
//
// Every vertex has its connection to its own side and to the other; the
// vertices on the boundary wait in one heap per side, keyed by the gain of
// crossing. Each step takes the best vertex of the side that is heavier
// against its share (the limits' ratio), so that the sides take turns
// around the balance point, and moves it if the other side has room, even
// at a loss; moved vertices stay put for the rest of the pass. The pass
// ends after `patience` moves without a better state and returns to the
// best state it saw: the smallest overload first, then the smallest cut.
// Passes repeat while they improve.
#pragma once

#include "balanced/parts.h"

namespace dravik::balanced {

struct TwoWaySettings {
    int passes = 8;
    // A pass ends after max(patience, n / patience_share) moves without a
    // better state: crossing a plateau of moves that gain nothing (a
    // jagged front on a mesh) takes longer on a bigger graph.
    u32 patience = 100;
    u32 patience_share = 200;
};

// p.k must be 2. Returns the cut's decrease.
i64 two_way_fm(const WorkGraph& g, Parts& p, const TwoWaySettings& s);

}  // namespace dravik::balanced
