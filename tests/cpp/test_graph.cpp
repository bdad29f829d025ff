// Core graph behaviour that the Python surface cannot show directly.
#include <gtest/gtest.h>

#include <limits>

#include "dravik.h"
#include "graph/graph.h"
#include "graph/symmetry.h"
#include "graph/validate.h"

namespace {

using namespace dravik;

// A triangle in CSR form: each vertex has two entries, and there are no vertex or edge weights.
Graph triangle() { return new_graph(3, {0, 2, 4, 6}, {1, 2, 0, 2, 0, 1}); }

TEST(Graph, BuildersKeepAbsentWeightsAbsentAndReplacePresentOnes) {
    const Graph g = triangle();
    const Graph c = clone(g);
    EXPECT_TRUE(c.adjwgt.empty());
    EXPECT_TRUE(c.vwgt.empty());
    // With no edge weights each entry counts 1, so vertex 1's two entries give 2.
    EXPECT_EQ(c.weighted_degree(1), 2);
    Graph w = with_vwgt(triangle(), {1, 2, 3});
    // A second with_vwgt replaces the first weights instead of failing.
    w = with_vwgt(std::move(w), {7, 8, 9});
    EXPECT_EQ(w.vwgt, (std::vector<i64>{7, 8, 9}));
    // Arrays of the wrong length throw InternalFailure, and so does n at the u64 maximum with
    // empty arrays.
    EXPECT_THROW(with_vwgt(triangle(), {1, 2}), InternalFailure);
    EXPECT_THROW(with_adjwgt(triangle(), {1}), InternalFailure);
    EXPECT_THROW(new_graph(std::numeric_limits<u64>::max(), {}, {}), InternalFailure);
}

TEST(Graph, DecreasingOffsetsGiveAHugeDegreeAndAFailingWalk) {
    // xadj {0, 2, 1}: degree(1) is 1 - 2, which wraps in u64 to its maximum, and walking the
    // ranges throws.
    const Graph g = new_graph(2, {0, 2, 1}, {1, 0});
    EXPECT_EQ(g.degree(1), std::numeric_limits<u64>::max());
    EXPECT_THROW(edge_cut(g, std::vector<u64>{0, 1}), InternalFailure);
}

TEST(Graph, EdgeCutHalvesTheSumOfEntriesWithoutWrapping) {
    const u64 big = u64(1) << 62;
    // The two entries of 2^62 sum to 2^63, past the i64 maximum, yet the cut comes back as 2^62.
    Graph g = with_adjwgt(new_graph(2, {0, 1, 2}, {1, 0}), {static_cast<i64>(big), static_cast<i64>(big)});
    EXPECT_EQ(edge_cut(g, std::vector<u64>{0, 1}), static_cast<i64>(big));
    // One-directional entries: the halving truncates toward zero.
    Graph one = with_adjwgt(new_graph(2, {0, 1, 1}, {1}), {-3});
    // A single entry of -3 halves to -1.
    EXPECT_EQ(edge_cut(one, std::vector<u64>{0, 1}), -1);
}

TEST(Graph, ValidationNamesWhatIsWrong) {
    struct Case {
        const char* what;
        Graph g;
        const char* needle;
    };
    // half is 2^62, so two of them sum to 2^63, one past the i64 maximum.
    const i64 half = std::numeric_limits<i64>::max() / 2 + 1;
    Case cases[] = {
        {"neighbour id not below n", new_graph(3, {0, 1, 2, 2}, {1, 3}), "index 3"},
        {"range past the end", new_graph(3, {0, 1, 3, 3}, {1, 0}), "adjncy"},
        {"decreasing offsets", new_graph(3, {0, 2, 1, 2}, {1, 0}), "decreases"},
        {"edge weight sum", with_adjwgt(new_graph(3, {0, 1, 2, 2}, {1, 0}), {half, half}), "overflows"},
        {"vertex weight sum", with_vwgt(new_graph(3, {0, 0, 0, 0}, {}), {half, -half, 0}), "overflows"},
    };
    for (const Case& c : cases) {
        try {
            // validate_for_partitioning must throw, and its message must contain the case's
            // needle.
            validate_for_partitioning(c.g);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const InternalFailure& e) {
            EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << c.what << ": " << e.what();
        }
        // The multilevel case refuses it too; the trivial cases never look.
        EXPECT_THROW(partition(c.g, 2), InternalFailure) << c.what;
        // One part gives every vertex part 0 without the graph being checked.
        EXPECT_EQ(partition(c.g, 1).second, std::vector<u64>(c.g.n, 0)) << c.what;
    }
    // Empty ranges may point anywhere: they are never read.
    EXPECT_NO_THROW(validate_for_partitioning(new_graph(2, {7, 7, 7}, {})));
}

}  // namespace

namespace {

TEST(Graph, SymmetryTest) {
    struct Case {
        const char* what;
        Graph g;
        bool symmetric;
    };
    // Each case gives a graph and whether is_symmetric must accept it: self loops pass, repeated
    // entries pass only when both ends repeat them, and a missing or differently weighted mirror
    // fails.
    Case cases[] = {
        {"triangle", triangle(), true},
        {"one-sided entry", new_graph(2, {0, 1, 1}, {1}), false},
        {"self loop", new_graph(2, {0, 2, 3}, {0, 1, 0}), true},
        {"weights differ", with_adjwgt(new_graph(2, {0, 1, 2}, {1, 0}), {1, 2}), false},
        {"unsorted ranges", new_graph(3, {0, 2, 4, 6}, {2, 1, 2, 0, 1, 0}), true},
        {"repeated entries", new_graph(2, {0, 2, 4}, {1, 1, 0, 0}), true},
        {"repeated from one end only", new_graph(2, {0, 2, 3}, {1, 1, 0}), false},
        {"partner stored out of turn", new_graph(3, {0, 0, 1, 3}, {2, 0, 1}), false},
        {"entry to a lower vertex without partner", new_graph(2, {0, 0, 1}, {0}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_symmetric(c.g), c.symmetric) << c.what;
}

}  // namespace
