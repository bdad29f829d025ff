// The subgraph induced by one part of a partition: what recursive bisection
// splits further. Vertices keep their order (sub vertex i is the i-th vertex
// of the part) and their weights; entries to other parts are dropped.
#pragma once

#include "balanced/work_graph.h"

namespace dravik::balanced {

// `original` receives, for each vertex of `sub`, its vertex in g.
void induced_subgraph(const WorkGraph& g, const PodArray<u32>& part, u32 which, WorkGraph& sub,
                      PodArray<u32>& original);

}  // namespace dravik::balanced
