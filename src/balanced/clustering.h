// Size-constrained label propagation: the clustering of the way down.
//
// Every vertex starts as a cluster of its own. In rounds, each vertex (in
// the fixed pseudo-random order of random.h) joins the neighbouring cluster
// it is most strongly connected to, if that cluster stays within the cap
// with it; it stays where it is on a tie with its own cluster, and a tie
// between others goes to the one a fixed hash ranks first. After the first
// round only vertices with a neighbour that moved are visited again.
//
// The cap keeps every coarse vertex light enough for the final parts to be
// balanced from the coarse levels on. On graphs with many vertices of low
// degree around hubs (social networks), the hubs' clusters fill up and
// their leaves stay alone; vertices left alone are then grouped by the
// cluster they would have joined (two hops apart, through it), and vertices
// without neighbours with each other, within the same cap, so that such
// graphs still shrink.
#pragma once

#include "balanced/work_graph.h"

namespace dravik::balanced {

struct ClusteringSettings {
    i64 cap = 0;     // the most a cluster may weigh
    int rounds = 5;  // rounds of label propagation at most
    u64 seed = 0;    // picks the visiting order and the tie-breaks
};

// A cluster label per vertex (labels are vertex ids, not consecutive).
void cluster_vertices(const WorkGraph& g, const ClusteringSettings& s, PodArray<u32>& cluster);

}  // namespace dravik::balanced
