// The coarsening stages as the algorithm names them, every level spelled
// out as a 64-bit graph with its cmap: one pass (coarsen_once), its
// contraction (build_coarse_graph) and the loop (multilevel_coarsen).
//
// The driver never calls these: it builds the hierarchy with hierarchy.h,
// which keeps most levels compact or as merges. They stand here so that the
// tests can compare each stage with the plain algorithm, level by level,
// however the hierarchy was built.
#pragma once

#include <vector>

#include "coarsen/tuning.h"
#include "graph/graph.h"

namespace dravik {

// One level of the hierarchy: the coarse graph, and for every vertex of the
// next finer graph the coarse vertex that contains it.
struct CoarsenLevel {
    Graph graph;
    std::vector<u64> cmap;
    u64 coarse_n = 0;
};

// These expect a graph that passed validate_for_partitioning and index it
// without further tests.

// One pass: match each unmatched vertex, in id order, with the unmatched
// neighbour across its heaviest entry (first such entry in storage order,
// weight at least 0), then contract.
CoarsenLevel coarsen_once(const Graph& g);

// Contraction of a finished matching (or of any map onto 0 .. coarse_n-1):
// coarse vertex weights are member sums, coarse entries merge all entries
// between two coarse vertices, listed in ascending neighbour order, without
// self loops.
Graph build_coarse_graph(const Graph& g, const std::vector<u64>& cmap, u64 coarse_n);

// Passes until at most `target` vertices remain or a pass forms no pair.
// Levels are returned finest first, every one spelled out as a graph.
// `tuning` chooses how the driver would build them.
std::vector<CoarsenLevel> multilevel_coarsen(const Graph& g, u64 target, const CoarsenTuning& tuning = {});

}  // namespace dravik
