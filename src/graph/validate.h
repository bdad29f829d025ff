// The one sweep that lets the fast stages index without bounds tests.
#pragma once

#include "graph/graph.h"

namespace dravik {

// Checks everything the fast stages rely on so that their inner loops can
// index without tests: offsets non-decreasing, every non-empty range inside
// adjncy (and adjwgt when present), every neighbour below n, vwgt empty or
// n long, and the absolute weight sums inside the signed 64-bit range (so
// that no partial sum of any stage can overflow). Fails with an internal
// failure naming what is wrong. Returns the two absolute sums, which bound
// every sum any stage forms.
struct WeightBounds {
    u64 abs_edges = 0;
    u64 abs_vertices = 0;
};
WeightBounds validate_for_partitioning(const Graph& g);

}  // namespace dravik
