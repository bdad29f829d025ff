// Renumbering: the work graph's vertices numbered in breadth-first order,
// when they come in a scattered order.
//
// Every stage walks the graph vertex by vertex and reads per-vertex arrays
// at each neighbour's number. In a scattered numbering (a mesh whose points
// were numbered at random, most generated and social graphs) nearly every
// such read is a cache miss, and a big graph's passes run several times
// slower than over the same graph numbered so that neighbours get nearby
// numbers. A breadth-first numbering gives them nearby numbers (on a mesh,
// within a few fronts of each other) at the cost of two passes, so the
// input is renumbered when a sample of its entries shows it scattered; the
// parts are mapped back to the input's numbering at the end.
#pragma once

#include "balanced/work_graph.h"

namespace dravik::balanced {

// Whether the entries of g mostly join vertices whose numbers lie far
// apart (judged on a fixed sample of vertices).
bool scattered(const WorkGraph& g);

// g renumbered: vertex v of g becomes vertex number[v], in breadth-first
// order from vertex 0 (each further component from its lowest vertex).
void renumber(const WorkGraph& g, WorkGraph& out, PodArray<u32>& number);

}  // namespace dravik::balanced
