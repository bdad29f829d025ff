// The worked examples that pin down tie-breaks and orders, on the production
// stages.
#include <gtest/gtest.h>

#include "coarsen/spelled_out.h"
#include "dravik.h"
#include "partition/initial_partition.h"
#include "refine/balance.h"
#include "refine/fm_refine.h"

namespace {

using namespace dravik;
using Ids = std::vector<u64>;
using Weights = std::vector<i64>;

// An undirected edge between u and v whose weight w defaults to 1; undirected() stores it once
// from each end.
struct Edge {
    u64 u, v;
    i64 w = 1;
};

// Symmetric graph; each vertex lists its edges in list order.
Graph undirected(u64 n, const std::vector<Edge>& edges, bool weighted = false, Weights vwgt = {}) {
    // Each edge is appended to u's list and then to v's, so a vertex's entries keep the order the
    // edges were given in, which the tie-break cases below rely on.
    std::vector<std::vector<std::pair<u64, i64>>> lists(n);
    for (const Edge& e : edges) {
        lists[e.u].push_back({e.v, e.w});
        lists[e.v].push_back({e.u, e.w});
    }
    // For path(3) the lists {1}, {0, 2}, {1} give xadj {0, 1, 3, 4} and adjncy {1, 0, 2, 1}.
    Ids xadj{0}, adjncy;
    Weights adjwgt;
    for (const auto& list : lists) {
        for (const auto& [v, w] : list) adjncy.push_back(v), adjwgt.push_back(w);
        xadj.push_back(adjncy.size());
    }
    Graph g = new_graph(n, std::move(xadj), std::move(adjncy));
    // Edge weights are attached only when asked for, so an unweighted graph keeps adjwgt empty
    // even though the weights were collected.
    if (weighted) g = with_adjwgt(std::move(g), std::move(adjwgt));
    if (!vwgt.empty()) g = with_vwgt(std::move(g), std::move(vwgt));
    return g;
}

Graph path(u64 n) {
    std::vector<Edge> e;
    // The bound i + 1 < n, unlike i < n - 1, cannot wrap for n = 0, so n of 0 or 1 gives no edges.
    for (u64 i = 0; i + 1 < n; ++i) e.push_back({i, i + 1});
    return undirected(n, e);
}

TEST(Examples, CoarseningOrdersAndTies) {
    // path(5) pairs 0-1 and 2-3 and leaves 4 alone, so the coarse graph is a three-vertex path
    // with vertex weights 2, 2, 1.
    const CoarsenLevel p = coarsen_once(path(5));
    EXPECT_EQ(p.cmap, (Ids{0, 0, 1, 1, 2}));
    EXPECT_EQ(p.graph.vwgt, (Weights{2, 2, 1}));
    EXPECT_EQ(p.graph.xadj, (Ids{0, 1, 3, 4}));
    EXPECT_EQ(p.graph.adjncy, (Ids{1, 0, 2, 1}));
    EXPECT_EQ(p.graph.adjwgt, (Weights{1, 1, 1, 1}));
    // Equal weights: the earliest entry in storage order wins, not the lowest id.
    EXPECT_EQ(coarsen_once(undirected(4, {{0, 3, 5}, {0, 1, 5}, {0, 2, 2}}, true)).cmap, (Ids{0, 1, 2, 0}));
    // Entries towards the same neighbour are compared one by one.
    const CoarsenLevel r = coarsen_once(undirected(3, {{0, 1, 2}, {0, 1, 3}, {0, 2, 4}}, true));
    // Vertex 0 reaches 1 through entries of weight 2 and 3 and reaches 2 through one of 4; 4 beats
    // each entry on its own, though not their sum 5, so 0 pairs with 2, and the two entries then
    // add up to the coarse weight 5 each way.
    EXPECT_EQ(r.cmap, (Ids{0, 1, 0}));
    EXPECT_EQ(r.graph.adjwgt, (Weights{5, 5}));
    // Weight -1 never pairs, weight 0 does.
    EXPECT_EQ(coarsen_once(undirected(2, {{0, 1, -1}}, true)).coarse_n, 2u);
    EXPECT_EQ(coarsen_once(undirected(2, {{0, 1, 0}}, true)).coarse_n, 1u);
}

TEST(Examples, CoarseningLoop) {
    std::vector<Edge> star;
    for (u64 v = 1; v < 30; ++v) star.push_back({0, v});
    // The star loses one vertex per level, 29 after the first and 20 after the tenth, where the
    // expected levels stop; path(21) reaches 11 in one level, and path(4) with 1 goes 4, 2, 1.
    const auto levels = multilevel_coarsen(undirected(30, star), 20);
    ASSERT_EQ(levels.size(), 10u);
    for (u64 i = 0; i < 10; ++i) EXPECT_EQ(levels[i].coarse_n, 29 - i);
    const auto p21 = multilevel_coarsen(path(21), 20);
    ASSERT_EQ(p21.size(), 1u);
    EXPECT_EQ(p21[0].coarse_n, 11u);
    const auto p4 = multilevel_coarsen(path(4), 1);
    ASSERT_EQ(p4.size(), 2u);
    EXPECT_EQ(p4[0].cmap, (Ids{0, 0, 1, 1}));
    EXPECT_EQ(p4[1].cmap, (Ids{0, 0}));
}

TEST(Examples, BisectionSeedsAndTies) {
    struct Case {
        const char* what;
        Graph g;
        Ids expected;
    };
    Case cases[] = {
        {"one edge: both seeds cut 1, the earlier wins", path(2), {0, 1}},
        {"path: seeds 0, 1, 2 cut 1, 2, 1", path(3), {0, 1, 1}},
        {"no edges: connection 0 still takes the lowest id", new_graph(4, {0, 0, 0, 0, 0}, {}), {0, 0, 1, 1}},
        {"two triangles", undirected(6, {{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5}}), {0, 0, 0, 1, 1, 1}},
        {"a heavy vertex joins side 0", undirected(2, {{0, 1}}, false, {1, 10}), {0, 0}},
    };
    // The case's text is printed with any failure.
    for (const Case& c : cases) EXPECT_EQ(initial_bisection(c.g), c.expected) << c.what;
    // Four isolated vertices over 3 parts give {0, 0, 1, 2}; the two vertices weighing 1 and 10
    // both stay in part 0 even with 4 parts.
    EXPECT_EQ(initial_partition(new_graph(4, {0, 0, 0, 0, 0}, {}), 3), (Ids{0, 0, 1, 2}));
    EXPECT_EQ(initial_partition(undirected(2, {{0, 1}}, false, {1, 10}), 4), (Ids{0, 0}));
}

TEST(Examples, RefinementRefusesTheZeroGainMove) {
    const Graph g = path(4);
    // Alternating parts cut all three edges; the expected result moves 1 to part 0 for cut 1 and
    // stops there, although moving 2 to part 1 would keep the cut at 1.
    Ids part{0, 1, 0, 1};
    fm_refine(g, part, 2, 10);
    EXPECT_EQ(part, (Ids{0, 0, 0, 1}));
    EXPECT_EQ(edge_cut(g, part), 1);
    struct Limit {
        i64 total;
        u64 nparts;
        i64 expected;
    };
    // Each row is a total weight, a part count and the expected limit; a failure shows total /
    // nparts.
    for (const Limit& l : {Limit{10, 2, 6}, {100, 4, 27}, {40, 2, 21}, {7, 2, 4}, {1, 2, 1}, {0, 2, 0}}) {
        EXPECT_EQ(max_part_weight(l.total, l.nparts), l.expected) << l.total << " / " << l.nparts;
    }
}

TEST(Examples, TrivialCasesOfTheDriver) {
    const Graph triangle = undirected(3, {{0, 1}, {1, 2}, {0, 2}});
    // partition returns the cut and the parts: with 3 or 7 parts each vertex gets its own, cutting
    // all three edges, and with 0 parts every vertex lands in part 0 with cut 0.
    EXPECT_EQ(partition(triangle, 3), (std::pair<i64, Ids>{3, {0, 1, 2}}));
    EXPECT_EQ(partition(triangle, 7), (std::pair<i64, Ids>{3, {0, 1, 2}}));
    EXPECT_EQ(partition(triangle, 0), (std::pair<i64, Ids>{0, {0, 0, 0}}));
    // An empty graph has xadj {0} and gets an empty assignment.
    EXPECT_EQ(partition(new_graph(0, {0}, {}), 5), (std::pair<i64, Ids>{0, {}}));
}

}  // namespace
