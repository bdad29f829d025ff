// The balanced engine's parts on their own: its heap and rating map against
// plain models under seeded random operations; the acceptance test and the
// copy it makes; renumbering and contraction, which must keep every cut;
// the refinement steps' promises (parts within their limits stay so, the
// rebalancer brings unit weights within any limit that total weight
// allows); the whole engine's limit and determinism on seeded graphs; and
// its cancellation. A failure names the seed and the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <vector>

#include "balanced/balanced.h"
#include "balanced/clustering.h"
#include "balanced/contraction.h"
#include "balanced/fm.h"
#include "balanced/input.h"
#include "balanced/label_refine.h"
#include "balanced/move_heap.h"
#include "balanced/rating_map.h"
#include "balanced/rebalance.h"
#include "balanced/renumbering.h"
#include "balanced/two_way_fm.h"
#include "random_graphs.h"
#include "stop_after.h"

namespace {

using namespace dravik::balanced;
using dravik::i64;
using dravik::PodArray;
using dravik::u32;
using dravik::u64;
using dravik_test::Rng;

// Each test runs seeds 0..29, each with a fresh Rng, so a seed named in a failure reproduces the
// run.
constexpr u64 kSeeds = 30;

// Streams the seed and step into a failure message.
#define AT(seed, step) "seed " << (seed) << ", step " << (step)

// The input arrays of a graph given as undirected weighted pairs, each
// stored from both ends (as the Python layer hands them over).
struct Input {
    // xadj starts as {0}, so an Input with no vertices is well formed. An empty adjwgt or vwgt
    // means the array is absent.
    u64 n = 0;
    std::vector<i64> xadj{0}, adjncy, adjwgt, vwgt;

    // The returned arrays point into this Input's vectors, so the Input must outlive their use.
    // Empty weight vectors leave those fields as InputArrays sets them.
    InputArrays arrays() const {
        InputArrays in;
        in.n = n;
        in.xadj = xadj.data();
        in.xadj_length = xadj.size();
        in.adjncy = adjncy.data();
        in.adjncy_length = adjncy.size();
        if (!adjwgt.empty()) {
            in.adjwgt = adjwgt.data();
            in.adjwgt_length = adjwgt.size();
        }
        if (!vwgt.empty()) {
            in.vwgt = vwgt.data();
            in.vwgt_length = vwgt.size();
        }
        return in;
    }
};

// Each pair goes into both rows with one weight, in pair order and unsorted, so a pair given twice
// gives a repeated neighbour. With weighted false the weights are left out.
Input from_pairs(u64 n, const std::vector<std::pair<std::pair<u64, u64>, i64>>& pairs, bool weighted) {
    std::vector<std::vector<std::pair<u64, i64>>> rows(n);
    for (const auto& [uv, w] : pairs) {
        rows[uv.first].push_back({uv.second, w});
        rows[uv.second].push_back({uv.first, w});
    }
    Input in;
    in.n = n;
    for (const auto& row : rows) {
        for (const auto& [v, w] : row) {
            in.adjncy.push_back(static_cast<i64>(v));
            if (weighted) in.adjwgt.push_back(w);
        }
        in.xadj.push_back(static_cast<i64>(in.adjncy.size()));
    }
    return in;
}

// A seeded random graph: a sparse random part, a grid-like part and a few
// isolated vertices; weights when asked.
Input random_input(Rng& rng, u64 max_n, bool weighted) {
    // n is at least 1. `seen` keeps each unordered pair once, and add rejects loops and ends at or
    // beyond n, such as u + side past the last vertex.
    const u64 n = static_cast<u64>(rng.range(1, static_cast<i64>(max_n)));
    std::set<std::pair<u64, u64>> seen;
    std::vector<std::pair<std::pair<u64, u64>, i64>> pairs;
    const auto add = [&](u64 u, u64 v) {
        if (u == v || u >= n || v >= n) return;
        const auto key = std::minmax(u, v);
        if (seen.insert(key).second) pairs.push_back({key, weighted ? rng.range(0, 9) : 1});
    };
    // side is sqrt(n/2) rounded down, at least 1. For n = 50 it is 5, so the grid covers the first
    // 25 ids.
    const u64 side = static_cast<u64>(std::max<double>(1, std::sqrt(static_cast<double>(n) / 2)));
    for (u64 u = 0; u < side * side && u < n; ++u) {
        if ((u + 1) % side != 0) add(u, u + 1);
        add(u, u + side);
    }
    // Up to 2n random pairs, of which add discards duplicates and loops.
    const u64 extra = static_cast<u64>(rng.range(0, static_cast<i64>(2 * n)));
    for (u64 i = 0; i < extra; ++i) add(static_cast<u64>(rng.range(0, static_cast<i64>(n) - 1)),
                                        static_cast<u64>(rng.range(0, static_cast<i64>(n) - 1)));
    Input in = from_pairs(n, pairs, weighted);
    // Half the weighted graphs also get vertex weights 0..5.
    if (weighted && rng.chance(50)) {
        for (u64 u = 0; u < n; ++u) in.vwgt.push_back(rng.range(0, 5));
    }
    return in;
}

// EXPECT rather than ASSERT, so a refusal is reported but the graph is still returned and the test
// goes on.
WorkGraph accepted(const Input& in) {
    Acceptance a = accept_input(in.arrays(), false);
    EXPECT_EQ(a.refusal, "");
    return std::move(a.graph);
}

// The input's own cut: every entry between parts, halved.
i64 input_cut(const Input& in, const std::vector<u32>& part) {
    // Each cut edge is stored from both ends, so the sum counts it twice and is halved. The
    // input's own weights are used, or 1 when they are absent.
    i64 sum = 0;
    for (u64 u = 0; u < in.n; ++u) {
        for (i64 e = in.xadj[u]; e < in.xadj[u + 1]; ++e) {
            if (part[u] != part[static_cast<u64>(in.adjncy[e])]) sum += in.adjwgt.empty() ? 1 : in.adjwgt[e];
        }
    }
    return sum / 2;
}

std::vector<u32> to_vector(const PodArray<u32>& a) { return std::vector<u32>(a.begin(), a.end()); }

// -- structures ----------------------------------------------------------------

TEST(BalancedStructures, MoveHeapPopsWhatAnOrderedSetWould) {
    // Against a std::map model: model_top keeps the first maximum in key order with a strict >, so
    // ties go to the lowest vertex, as the heap must do.
    for (u64 seed = 0; seed < kSeeds; ++seed) {
        Rng rng(seed);
        const u32 n = static_cast<u32>(rng.range(1, 60));
        MoveHeap heap;
        heap.resize(n);
        std::map<u32, i64> keys;
        // The heap's order: the greatest key, then the lowest vertex.
        const auto model_top = [&]() {
            auto best = keys.begin();
            for (auto it = keys.begin(); it != keys.end(); ++it) {
                if (it->second > best->second) best = it;
            }
            return best->first;
        };
        for (int step = 0; step < 400; ++step) {
            const u32 v = static_cast<u32>(rng.range(0, n - 1));
            // Values 0 and 1 push or update (twice as likely as the others), 2 removes a vertex
            // that may be absent, 3 pops, and 4 clears with 10% chance.
            switch (rng.range(0, 4)) {
                case 0:
                case 1: {
                    const i64 key = rng.range(-5, 5);
                    heap.push_or_update(v, key);
                    keys[v] = key;
                    break;
                }
                case 2:
                    heap.remove(v);
                    keys.erase(v);
                    break;
                case 3:
                    if (!keys.empty()) {
                        ASSERT_EQ(heap.top(), model_top()) << AT(seed, step);
                        ASSERT_EQ(heap.top_key(), keys[model_top()]) << AT(seed, step);
                        // The model is erased first, while heap.top() still names the popped
                        // vertex.
                        keys.erase(heap.top());
                        heap.pop();
                    }
                    break;
                default:
                    if (rng.chance(10)) {
                        heap.clear();
                        keys.clear();
                    }
            }
            // After each operation the size and v's membership and key must agree with the model.
            ASSERT_EQ(heap.size(), keys.size()) << AT(seed, step);
            ASSERT_EQ(heap.contains(v), keys.count(v) == 1) << AT(seed, step);
            if (keys.count(v)) {
                ASSERT_EQ(heap.key(v), keys[v]) << AT(seed, step);
            }
        }
    }
}

TEST(BalancedStructures, RatingMapAddsUpAsAMapDoesAndClearsWhatItTouched) {
    for (u64 seed = 0; seed < kSeeds; ++seed) {
        Rng rng(seed);
        // One map serves 30 rounds, so clear must reset every key touched. keys() must list keys
        // in first-touch order.
        RatingMap map;
        map.resize(50);
        for (int round = 0; round < 30; ++round) {
            std::map<u32, i64> model;
            std::vector<u32> first_touched;
            for (int i = rng.range(0, 40); i > 0; --i) {
                const u32 key = static_cast<u32>(rng.range(0, 49));
                const i64 w = rng.range(0, 3);  // zero weights still touch
                if (!model.count(key)) first_touched.push_back(key);
                model[key] += w;
                map.add(key, w);
            }
            ASSERT_EQ(to_vector(map.keys()), first_touched) << AT(seed, round);
            for (u32 key = 0; key < 50; ++key) {
                ASSERT_EQ(map.touched(key), model.count(key) == 1) << AT(seed, round);
                ASSERT_EQ(map.get(key), model.count(key) ? model[key] : 0) << AT(seed, round);
            }
            map.clear();
        }
    }
}

// -- the input -----------------------------------------------------------------

TEST(BalancedInput, RefusesWhatCheckRefusesAndNamesIt) {
    // A four-vertex path weighted 2, 3, 4 and stored from both ends, giving xadj {0, 1, 3, 5, 6}.
    // Each case below changes one thing.
    const Input good = from_pairs(4, {{{0, 1}, 2}, {{1, 2}, 3}, {{2, 3}, 4}}, true);
    struct Case {
        const char* reason;
        Input in;
    };
    std::vector<Case> cases;
    // Copies the good input, applies one change and records the exact refusal text it must
    // produce.
    const auto with = [&](const char* reason, auto change) {
        Input in = good;
        change(in);
        cases.push_back({reason, in});
    };
    with("xadj length", [](Input& in) { in.xadj.pop_back(); });
    with("adjwgt length", [](Input& in) { in.adjwgt.pop_back(); });
    with("vwgt length", [](Input& in) { in.vwgt = {1, 1}; });
    with("xadj start", [](Input& in) { in.xadj[0] = 1; });
    with("xadj decreases", [](Input& in) { in.xadj[2] = 0; });
    with("xadj end", [](Input& in) { in.xadj.back() -= 1; });
    with("neighbour id", [](Input& in) { in.adjncy[0] = 4; });
    with("neighbour id", [](Input& in) { in.adjncy[0] = -1; });
    with("negative edge weight", [](Input& in) { in.adjwgt[0] = -1; });
    with("negative vertex weight", [](Input& in) { in.vwgt = {1, -1, 1, 1}; });
    // Six entries of 2^61 sum to more than 2^63, and four vertex weights of 2^62 sum to 2^64.
    with("edge weights overflow", [](Input& in) { in.adjwgt.assign(in.adjwgt.size(), i64(1) << 61); });
    with("vertex weights overflow", [](Input& in) { in.vwgt.assign(4, i64(1) << 62); });
    with("asymmetric", [](Input& in) { in.adjwgt[0] = 7; });      // two weights for one edge
    with("asymmetric", [](Input& in) { in.adjncy[0] = 2; });      // 0 - 2 from one end only
    // Refused here with the second argument false. The next test passes true and has a repeat
    // merged instead.
    with("repeated neighbour", [](Input& in) {
        in = from_pairs(3, {{{0, 1}, 1}, {{0, 1}, 1}, {{1, 2}, 1}}, false);
    });
    // Each refusal must match its reason string exactly, and the unchanged input must be accepted
    // with an empty refusal.
    for (const Case& c : cases) {
        EXPECT_EQ(accept_input(c.in.arrays(), false).refusal, c.reason);
    }
    EXPECT_EQ(accept_input(good.arrays(), false).refusal, "");
}

TEST(BalancedInput, TheCopyHasSortedListsWithoutLoopsOrRepeatsAndTheInputsCuts) {
    // Unsorted lists, a self loop and, vouched for, a repeated neighbour:
    // the copy lists each neighbour once with the entries' total weight.
    Input in;
    in.n = 4;
    // Row 0 has a loop of weight 9, neighbour 1 twice (1+2 = 3) and neighbour 2 weight 5. Row 1
    // sums neighbour 0 to 3. Vertex 3 has only a loop of weight 6, so its copied row is empty,
    // hence xadj {0, 2, 4, 6, 6}.
    in.xadj = {0, 4, 7, 9, 10};
    in.adjncy = {2, 1, 0, 1, 0, 2, 0, 1, 0, 3};
    in.adjwgt = {5, 1, 9, 2, 1, 4, 2, 5, 4, 6};
    Acceptance a = accept_input(in.arrays(), true);
    ASSERT_EQ(a.refusal, "");
    const WorkGraph& g = a.graph;
    const std::vector<u64> xadj(g.xadj.begin(), g.xadj.end());
    EXPECT_EQ(xadj, (std::vector<u64>{0, 2, 4, 6, 6}));
    EXPECT_EQ(to_vector(g.adjncy), (std::vector<u32>{1, 2, 0, 2, 0, 1}));
    EXPECT_EQ(std::vector<i64>(g.adjwgt.begin(), g.adjwgt.end()), (std::vector<i64>{3, 5, 3, 4, 4, 5}));
    // Every cut of the copy is the input's.
    for (u32 mask = 0; mask < 16; ++mask) {
        std::vector<u32> part(4);
        PodArray<u32> pp(4);
        for (u32 u = 0; u < 4; ++u) pp[u] = part[u] = (mask >> u) & 1;
        EXPECT_EQ(cut_of(g, pp), input_cut(in, part)) << mask;
    }
    // Weights that are all 1 are not kept.
    Input unit = from_pairs(3, {{{0, 1}, 1}, {{1, 2}, 1}}, true);
    EXPECT_TRUE(accept_input(unit.arrays(), false).graph.unit_edges());
}

// -- steps that must keep every cut ----------------------------------------------

TEST(BalancedSteps, RenumberingAndContractionKeepEveryCut) {
    for (u64 seed = 0; seed < kSeeds; ++seed) {
        Rng rng(seed);
        const Input in = random_input(rng, 300, rng.chance(50));
        const WorkGraph g = accepted(in);
        WorkGraph r;
        PodArray<u32> number;
        // number must be a permutation: every value below n, none hit twice.
        renumber(g, r, number);
        std::vector<u32> inverse(g.n, 0);
        std::vector<bool> hit(g.n, false);
        for (u32 u = 0; u < g.n; ++u) {
            ASSERT_LT(number[u], g.n) << AT(seed, u);
            ASSERT_FALSE(hit[number[u]]) << AT(seed, u);
            hit[number[u]] = true;
        }
        ClusteringSettings cs;
        // The cluster cap is an eighth of the total weight, at least 1.
        cs.cap = std::max<i64>(g.total_weight / 8, 1);
        cs.seed = seed;
        PodArray<u32> cluster;
        cluster_vertices(g, cs, cluster);
        WorkGraph coarse;
        contract(g, cluster, coarse);
        ASSERT_EQ(coarse.total_weight, g.total_weight) << seed;
        for (u32 c = 0; c < coarse.n; ++c) {
            // A coarse vertex may exceed the cap only if it weighs as much as the heaviest vertex
            // or holds exactly one vertex.
            ASSERT_TRUE(coarse.vwgt[c] <= cs.cap || coarse.vwgt[c] == g.max_vertex_weight ||
                        std::count(cluster.begin(), cluster.end(), c) == 1) << AT(seed, c);
        }
        for (int trial = 0; trial < 5; ++trial) {
            PodArray<u32> part(g.n), renumbered(g.n), coarse_part(coarse.n), projected(g.n);
            for (u32 u = 0; u < g.n; ++u) part[u] = static_cast<u32>(rng.range(0, 2));
            // Each vertex's part moves to its new id, giving the same partition under the new
            // numbering. Projection gives each fine vertex its cluster's part. Both cuts must
            // equal the original's.
            for (u32 u = 0; u < g.n; ++u) renumbered[number[u]] = part[u];
            ASSERT_EQ(cut_of(r, renumbered), cut_of(g, part)) << AT(seed, trial);
            for (u32 c = 0; c < coarse.n; ++c) coarse_part[c] = static_cast<u32>(rng.range(0, 2));
            for (u32 u = 0; u < g.n; ++u) projected[u] = coarse_part[cluster[u]];
            ASSERT_EQ(cut_of(coarse, coarse_part), cut_of(g, projected)) << AT(seed, trial);
        }
    }
}

// Parts of a random partition, with limits `slack` above the even share.
Parts random_parts(Rng& rng, const WorkGraph& g, u32 k, i64 slack) {
    Parts p;
    p.k = k;
    p.of.resize(g.n);
    for (u32 u = 0; u < g.n; ++u) p.of[u] = static_cast<u32>(rng.range(0, k - 1));
    recount_weights(g, p);
    p.limit.assign(k, (g.total_weight + k - 1) / k + slack);
    return p;
}

TEST(BalancedSteps, RefinementKeepsPartsWithinLimitsAndReportsItsGainExactly) {
    for (u64 seed = 0; seed < kSeeds; ++seed) {
        Rng rng(seed);
        const WorkGraph g = accepted(random_input(rng, 400, rng.chance(50)));
        const u32 k = static_cast<u32>(rng.range(2, 9));
        // The slack is about a quarter of the even share, plus 1.
        Parts p = random_parts(rng, g, k, g.total_weight / (4 * k) + 1);
        rebalance(g, p);
        // The promise is checked only with vertex weights of at most 1, since heavier vertices can
        // make a limit impossible to meet.
        if (g.max_vertex_weight <= 1) {
            ASSERT_FALSE(overloaded(p)) << seed;
        }
        // Taken after rebalancing: a partition within its limits must stay within them through
        // every step below.
        const bool within = !overloaded(p);
        i64 cut = cut_of(g, p.of);
        // Each step returns its gain, so the running cut minus each gain must equal a fresh count.
        cut -= label_refine(g, p, 3, seed);
        ASSERT_EQ(cut, cut_of(g, p.of)) << seed;
        FmSettings fm;
        fm.seed = seed;
        cut -= fm_refine(g, p, fm);
        ASSERT_EQ(cut, cut_of(g, p.of)) << seed;
        if (k == 2) {
            cut -= two_way_fm(g, p, TwoWaySettings());
            ASSERT_EQ(cut, cut_of(g, p.of)) << seed;
        }
        // The part weights kept by the moves must equal a fresh recount.
        Parts recount = p;
        recount_weights(g, recount);
        for (u32 q = 0; q < k; ++q) ASSERT_EQ(p.weight[q], recount.weight[q]) << AT(seed, q);
        if (within) {
            ASSERT_FALSE(overloaded(p)) << seed;
        }
    }
}

TEST(BalancedSteps, RebalancingMeetsAnyLimitTheTotalAllowsWithUnitWeights) {
    for (u64 seed = 0; seed < kSeeds; ++seed) {
        Rng rng(seed);
        const WorkGraph g = accepted(random_input(rng, 300, false));
        const u32 k = static_cast<u32>(rng.range(2, 12));
        // Slack 0 makes each limit exactly ceil(total / k). Unweighted input means unit vertex
        // weights.
        Parts p = random_parts(rng, g, k, 0);
        // Everything in one part first: the worst start.
        for (u32 u = 0; u < g.n; ++u) p.of[u] = 0;
        recount_weights(g, p);
        rebalance(g, p);
        ASSERT_FALSE(overloaded(p)) << seed;
    }
}

// -- the engine ------------------------------------------------------------------

TEST(BalancedEngine, KeepsTheLimitAndGivesTheSameBitsEveryTime) {
    for (u64 seed = 0; seed < kSeeds; ++seed) {
        Rng rng(seed);
        const Input in = random_input(rng, 2000, false);
        const u64 k = static_cast<u64>(rng.range(2, 40));
        const i64 share = static_cast<i64>((in.n + k - 1) / k);
        // Three percent above the share, in integers. For share 33, 33 * 3 / 100 = 0, so the limit
        // is the share itself.
        const i64 limit = share + share * 3 / 100;
        const Outcome a = balanced_partition(in.arrays(), k, limit, false, {});
        // Two calls on the same input must give identical parts.
        const Outcome b = balanced_partition(in.arrays(), k, limit, false, {});
        ASSERT_EQ(a.refusal, "") << seed;
        ASSERT_EQ(to_vector(a.part), to_vector(b.part)) << seed;
        ASSERT_EQ(a.cut, input_cut(in, to_vector(a.part))) << seed;
        // One slot per part, min(k, n) of them and at least 1. Any part id outside that makes
        // .at() throw and fails the test. Unit weights mean counting vertices gives each part's
        // weight.
        std::vector<i64> weight(std::max<u64>(std::min<u64>(k, in.n), 1), 0);
        for (u64 u = 0; u < in.n; ++u) ++weight.at(a.part[u]);
        const i64 heaviest = *std::max_element(weight.begin(), weight.end());
        ASSERT_EQ(heaviest, a.heaviest) << seed;
        ASSERT_LE(heaviest, limit) << seed << " n " << in.n << " k " << k;
    }
}

TEST(BalancedEngine, ACheckThatAnswersTrueStopsTheCall) {
    std::vector<std::pair<std::pair<u64, u64>, i64>> pairs;
    // A 200 by 200 grid, so the call must reach the check at least three times before finishing.
    const u64 side = 200;
    for (u64 u = 0; u < side * side; ++u) {
        if ((u + 1) % side != 0) pairs.push_back({{u, u + 1}, 1});
        if (u + side < side * side) pairs.push_back({{u, u + side}, 1});
    }
    const Input in = from_pairs(side * side, pairs, false);
    // asked must equal stop_at exactly: the call must throw Cancelled at the first true answer and
    // ask no more after it.
    for (u64 stop_at : {1, 3}) {
        dravik_test::StopAfter stop{stop_at};
        const dravik::Cancellation c = stop.check();
        EXPECT_THROW(balanced_partition(in.arrays(), 16, 2600, false, c), dravik::Cancelled) << stop_at;
        EXPECT_EQ(stop.asked, stop_at);
    }
}

}  // namespace
