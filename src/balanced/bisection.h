// The initial bisection of a small graph: a portfolio of tries, each
// growing side 0 from a seed vertex and refined by FM, of which the best is
// kept (within the limits first, then the smaller cut).
//
// A try grows side 0 greedily: the vertex whose joining lowers the cut most
// (its connection to side 0 less its connection to side 1) joins next,
// until side 0 reaches its share of the weight (the limits' ratio); a
// vertex that would take side 0 past its limit is passed over, and when no
// vertex touches side 0 any more (another component), growth starts again
// from the next vertex of a fixed pseudo-random order. The first try's
// seed is a pseudo-peripheral vertex (the last one reached by breadth-first
// search, twice over); the others' are pseudo-random.
#pragma once

#include "balanced/two_way_fm.h"
#include "balanced/work_graph.h"

namespace dravik::balanced {

struct BisectionSettings {
    u32 tries = 8;
    TwoWaySettings fm;
    u64 seed = 0;
};

// side[u] in {0, 1}; side 0 at most limit0 and side 1 at most limit1 where
// the method can.
void flat_bisection(const WorkGraph& g, i64 limit0, i64 limit1, const BisectionSettings& s, PodArray<u32>& side);

}  // namespace dravik::balanced
