// The CSR graph that every stage of the partitioner reads, its builders and
// accessors, and the edge-cut measure.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/types.h"

namespace dravik {

struct Graph {
    u64 n = 0;
    std::vector<u64> xadj;    // n + 1 offsets into adjncy / adjwgt
    std::vector<u64> adjncy;  // neighbour of each adjacency entry
    std::vector<i64> adjwgt;  // empty, or one weight per adjacency entry
    std::vector<i64> vwgt;    // empty, or one weight per vertex

    // Entry count of u's range. Wrapping on purpose: a decreasing pair of
    // offsets gives a huge count, and the walk over it then fails on a read.
    u64 degree(u64 u) const { return at(xadj, u + 1, "xadj") - at(xadj, u, "xadj"); }
    i64 edge_weight(u64 e) const { return adjwgt.empty() ? 1 : at(adjwgt, e, "adjwgt"); }
    i64 vertex_weight(u64 u) const { return vwgt.empty() ? 1 : at(vwgt, u, "vwgt"); }
    i64 weighted_degree(u64 u) const;
};

// The three length rules, each as the text of its violation (empty when it
// holds): xadj of length n + 1; adjwgt, when present, as long as adjncy;
// vwgt, when present, of length n. The Python layer raises them as
// ValueError, in this order, before a graph is built; the builders throw
// them as internal failures.
std::string xadj_length_violation(u64 n, u64 xadj_length);
std::string adjwgt_length_violation(u64 adjncy_length, u64 adjwgt_length);
std::string vwgt_length_violation(u64 n, u64 vwgt_length);

// Builders: take ownership of the vectors (no copy) and test the length rules.
// `new` is reserved in C++, hence the name.
Graph new_graph(u64 n, std::vector<u64> xadj, std::vector<u64> adjncy);
Graph with_adjwgt(Graph g, std::vector<i64> adjwgt);
Graph with_vwgt(Graph g, std::vector<i64> vwgt);
Graph clone(const Graph& g);

// Total weight of the adjacency entries whose ends lie in different parts,
// halved (every symmetric cut edge is met from both ends).
i64 edge_cut(const Graph& g, std::span<const u64> part);

}  // namespace dravik
