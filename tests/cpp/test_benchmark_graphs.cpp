// Production against the reference on real benchmark graphs, where the
// reference finishes in seconds. The small ones are copied into tests/data so
// that a fresh clone runs this test in full; the larger ones are opt-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dravik.h"
#include "reference.h"
#include "refine/fm_refine.h"
#include "random_graphs.h"

namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;

// The plain-text adjacency format: '%' comments, a header "n m [fmt]", then
// one line per vertex (an empty line is a vertex without neighbours).
dravik_test::Csr read_graph_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    dravik_test::Csr g;
    u64 n = 0;
    std::string fmt = "000";
    bool header = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '%') continue;
        std::istringstream s(line);
        if (!header) {
            u64 m;
            std::string f;
            s >> n >> m;
            if (s >> f) fmt = std::string(3 - std::min<std::size_t>(3, f.size()), '0') + f;
            header = true;
            g.n = n;
            continue;
        }
        const bool vw = fmt[1] == '1', ew = fmt[2] == '1';
        i64 x;
        if (vw && s >> x) g.vwgt.push_back(x);
        while (s >> x) {
            g.adjncy.push_back(static_cast<u64>(x - 1));
            if (ew && s >> x) g.adjwgt.push_back(x);
        }
        g.xadj.push_back(g.adjncy.size());
        if (g.xadj.size() == n + 1) break;
    }
    return g;
}

// tests/data, found from this file's own path so that the test does not
// depend on the directory it is run from.
std::filesystem::path test_data_dir() {
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
}

// The first of the directories that holds the file, or an empty path.
std::filesystem::path find_graph(const char* name, const std::vector<std::filesystem::path>& dirs) {
    for (const auto& dir : dirs) {
        if (std::filesystem::exists(dir / name)) return dir / name;
    }
    return {};
}

TEST(BenchmarkGraphs, PartitionAndRefinementMatchReference) {
    const std::vector<std::filesystem::path> dirs = {test_data_dir(), DRAVIK_SHARED_GRAPHS};
    u64 compared = 0;
    std::vector<const char*> names = {"example_weighted.graph", "add20.graph", "data.graph", "rome99.graph",
                                      "3elt.graph", "uk.graph", "PGPgiantcompo.graph"};
    // A minute more of the quadratic reference, for runs that can afford it.
    // These two are not in tests/data (1.6 MB); they come from the shared
    // benchmark directory beside the repository.
    const char* large = std::getenv("DRAVIK_DIFF_LARGE");
    if (large != nullptr && *large == '1') names.insert(names.end(), {"4elt.graph", "delaunay_n15.graph"});
    for (const char* name : names) {
        const auto path = find_graph(name, dirs);
        if (path.empty()) {
            ADD_FAILURE() << name << " is missing: looked in " << dirs[0] << " and " << dirs[1];
            continue;
        }
        const dravik_test::Csr c = read_graph_file(path);
        ASSERT_EQ(c.xadj.size(), c.n + 1) << name;
        const auto prod = dravik_test::to_graph<dravik::Graph>(c);
        const auto ref = dravik_test::to_graph<dravik_ref::Graph>(c);
        for (const u64 k : {2, 3, 8}) {
            EXPECT_EQ(dravik::partition(prod, k), dravik_ref::partition(ref, k)) << name << " nparts " << k;
            ++compared;
        }
        // Refinement from scattered starting parts makes many more moves
        // than the driver ever asks of it. Seeded: the seed is the vertex
        // count, printed with any mismatch.
        dravik_test::Rng rng(c.n);
        std::vector<u64> start(c.n);
        for (auto& p : start) p = rng.next() % 5;
        auto a = start, b = start;
        dravik::fm_refine(prod, a, 5, 10);
        dravik_ref::fm_refine(ref, b, 5, 10);
        EXPECT_EQ(a, b) << name << " refinement from random parts, seed " << c.n;
        ++compared;
    }
    std::cout << "[ compared ] " << compared << " runs on benchmark graphs" << std::endl;
}

}  // namespace
