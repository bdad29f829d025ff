/*
 * Builds and checks the input Graph. The length checks return an empty string when the rule holds
 * and a message otherwise; new_graph and the with_ builders throw that message as InternalFailure
 * before moving the vectors in. weighted_degree sums one vertex's entry range with tested reads,
 * and edge_cut runs the fully tested edge_cut_of on the graph's 64-bit arrays.
 */
#include "graph/graph.h"

#include <limits>
#include <utility>

#include "graph/edge_cut.h"

namespace dravik {

namespace {

// Decimal text of n + 1 without wrapping (n = 2^64 - 1 gives 2^64).
std::string n_plus_one_text(u64 n) {
    // Here n + 1 would wrap to 0, so the one value whose successor exceeds u64 is written out as
    // decimal text.
    if (n == std::numeric_limits<u64>::max()) return "18446744073709551616";
    return std::to_string(n + 1);
}

}  // namespace

std::string xadj_length_violation(u64 n, u64 xadj_length) {
    // For n = 2^64 - 1, n + 1 wraps to 0 and would accept an empty xadj, so that n always fails.
    if (n != std::numeric_limits<u64>::max() && xadj_length == n + 1) return {};
    return "xadj must have length n + 1 (" + n_plus_one_text(n) + "), got " + std::to_string(xadj_length);
}

std::string adjwgt_length_violation(u64 adjncy_length, u64 adjwgt_length) {
    if (adjwgt_length == adjncy_length) return {};
    return "adjwgt must have the same length as adjncy (" + std::to_string(adjncy_length) + "), got " +
           std::to_string(adjwgt_length);
}

std::string vwgt_length_violation(u64 n, u64 vwgt_length) {
    if (vwgt_length == n) return {};
    return "vwgt must have length n (" + std::to_string(n) + "), got " + std::to_string(vwgt_length);
}

i64 Graph::weighted_degree(u64 u) const {
    const u64 s = at(xadj, u, "xadj");
    const u64 t = at(xadj, u + 1, "xadj");
    if (adjwgt.empty()) return static_cast<i64>(t - s);
    // Without edge weights the degree is the entry count t - s; with them, the range must be
    // ordered and lie inside adjwgt before it is read.
    if (s > t || t > adjwgt.size()) {
        throw InternalFailure("adjacency range [" + std::to_string(s) + ", " + std::to_string(t) +
                              ") of vertex " + std::to_string(u) + " does not fit adjwgt of length " +
                              std::to_string(adjwgt.size()));
    }
    i64 sum = 0;
    // Each weight goes through add_checked, labelled "weighted degree".
    for (u64 e = s; e < t; ++e) sum = add_checked(sum, adjwgt[e], "weighted degree");
    return sum;
}

Graph new_graph(u64 n, std::vector<u64> xadj, std::vector<u64> adjncy) {
    if (std::string broken = xadj_length_violation(n, xadj.size()); !broken.empty()) throw InternalFailure(broken);
    Graph g;
    g.n = n;
    g.xadj = std::move(xadj);
    g.adjncy = std::move(adjncy);
    return g;
}

Graph with_adjwgt(Graph g, std::vector<i64> adjwgt) {
    if (std::string broken = adjwgt_length_violation(g.adjncy.size(), adjwgt.size()); !broken.empty()) {
        throw InternalFailure(broken);
    }
    g.adjwgt = std::move(adjwgt);
    return g;
}

Graph with_vwgt(Graph g, std::vector<i64> vwgt) {
    if (std::string broken = vwgt_length_violation(g.n, vwgt.size()); !broken.empty()) throw InternalFailure(broken);
    g.vwgt = std::move(vwgt);
    return g;
}

Graph clone(const Graph& g) { return g; }

// kChecked is true, so each read of xadj, adjncy, adjwgt and part is tested against its length
// first.
i64 edge_cut(const Graph& g, std::span<const u64> part) { return edge_cut_of<true, u64, i64, u64>(csr_of(g), part); }

}  // namespace dravik
