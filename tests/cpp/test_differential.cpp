// Production stages against the plain reference transcription, on seeded
// random graphs. A mismatch reports the seed and a shrunken graph.
//
// The seed counts here are the quick defaults of tools/test.sh (a few
// seconds); CI sets DRAVIK_DIFF_SEEDS and DRAVIK_DIFF_WAY_SEEDS to the full
// sweeps (10000 and 1500), whose larger graphs take minutes against the
// reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <type_traits>

#include "coarsen/spelled_out.h"
#include "base/trace.h"
#include "coarsen/tuning.h"
#include "kway/part_kway.h"
#include "dravik.h"
#include "partition/initial_partition.h"
#include "random_graphs.h"
#include "reference.h"
#include "refine/fm_refine.h"

namespace {

using dravik_test::Csr;
using dravik_test::Rng;
using u64 = std::uint64_t;
using i64 = std::int64_t;

dravik::Graph prod_graph(const Csr& c) { return dravik_test::to_graph<dravik::Graph>(c); }
dravik_ref::Graph ref_graph(const Csr& c) { return dravik_test::to_graph<dravik_ref::Graph>(c); }

// Where two vectors first differ ("" when they are equal).
template <class T>
std::string first_difference(const char* name, const std::vector<T>& a, const std::vector<T>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
        std::ostringstream out;
        out << name << '[' << i << "] is ";
        if (i < a.size()) out << a[i]; else out << "missing";
        out << ", the reference has ";
        if (i < b.size()) out << b[i]; else out << "nothing";
        return out.str();
    }
    return {};
}

// The first difference between two hierarchies, naming the level (1: the
// level made from the input) and the vertex or entry; "" when they agree.
std::string levels_difference(const std::vector<dravik::CoarsenLevel>& a,
                              const std::vector<dravik_ref::CoarsenLevel>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const auto& p = a[i];
        const auto& r = b[i];
        std::string d;
        if (p.coarse_n != r.coarse_n) {
            d = "coarse_n is " + std::to_string(p.coarse_n) + ", the reference has " + std::to_string(r.coarse_n);
        }
        if (d.empty()) d = first_difference("cmap", p.cmap, r.cmap);
        if (d.empty()) d = first_difference("xadj", p.graph.xadj, r.graph.xadj);
        if (d.empty()) d = first_difference("adjncy", p.graph.adjncy, r.graph.adjncy);
        if (d.empty()) d = first_difference("adjwgt", p.graph.adjwgt, r.graph.adjwgt);
        if (d.empty()) d = first_difference("vwgt", p.graph.vwgt, r.graph.vwgt);
        if (!d.empty()) return "level " + std::to_string(i + 1) + " of " + std::to_string(a.size()) + ": " + d;
    }
    if (a.size() != b.size()) {
        return std::to_string(a.size()) + " levels, the reference has " + std::to_string(b.size());
    }
    return {};
}

std::string show(const std::vector<u64>& v) {
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < v.size(); ++i) out << (i ? ", " : "") << v[i];
    out << ']';
    return out.str();
}
std::string show(const std::pair<i64, std::vector<u64>>& r) {
    std::ostringstream out;
    out << '(' << r.first << ", " << show(r.second) << ')';
    return out.str();
}

// Runs both sides; nullopt when they agree (equal results, or both failed).
template <class P, class R, class Eq>
std::optional<std::string> compare(P prod, R ref, Eq equal) {
    std::optional<decltype(prod())> p;
    std::optional<decltype(ref())> r;
    std::string pe, re;
    try {
        p = prod();
    } catch (const dravik::InternalFailure& e) {
        pe = e.what();
    }
    try {
        r = ref();
    } catch (const dravik_ref::Failure& e) {
        re = e.what();
    }
    if (!p && !r) return std::nullopt;
    if (!p) return "production failed (" + pe + "), reference did not";
    if (!r) return "reference failed (" + re + "), production did not";
    if constexpr (std::is_same_v<decltype(equal(*p, *r)), std::string>) {
        // The comparison says where they differ.
        if (std::string d = equal(*p, *r); !d.empty()) return "results differ: " + d;
    } else {
        if (!equal(*p, *r)) return "results differ: production " + show(*p) + ", reference " + show(*r);
    }
    return std::nullopt;
}

// Part ids for refinement inputs that depend only on (seed, vertex), so the
// shrinker can redraw them for smaller graphs.
std::vector<u64> part_vector(u64 seed, u64 n, u64 nparts) {
    std::vector<u64> part(n);
    for (u64 v = 0; v < n; ++v) {
        Rng r(seed * 1000003 + v);
        // Mostly blocks of consecutive vertices, like a projected partition.
        part[v] = r.chance(80) ? (v * nparts / std::max<u64>(n, 1)) : r.next() % nparts;
    }
    return part;
}

struct Stage {
    const char* name;
    // Returns a mismatch description for graph g under the stage parameters
    // drawn from `param` (a seed of its own).
    std::function<std::optional<std::string>(const Csr&, u64 param)> check;
};

u64 draw_nparts(u64 param, u64 n) {
    Rng r(param);
    switch (r.range(0, 5)) {
        case 0: return static_cast<u64>(r.range(0, 3));
        case 1: return n + static_cast<u64>(r.range(0, 3));
        case 2: return std::max<u64>(2, n / 2);
        default: return static_cast<u64>(r.range(2, 12));
    }
}

const std::vector<Stage>& stages() {
    static const std::vector<Stage> all = {
        {"coarsen_once",
         [](const Csr& c, u64) {
             return compare([&] { return dravik::coarsen_once(prod_graph(c)); },
                            [&] { return dravik_ref::coarsen_once(ref_graph(c)); },
                            [](const auto& a, const auto& b) {
                                return levels_difference({a}, {b});
                            });
         }},
        {"multilevel_coarsen",
         [](const Csr& c, u64 param) {
             const u64 target = Rng(param).next() % 24;
             return compare([&] { return dravik::multilevel_coarsen(prod_graph(c), target); },
                            [&] { return dravik_ref::multilevel_coarsen(ref_graph(c), target); },
                            levels_difference);
         }},
        {"initial_bisection",
         [](const Csr& c, u64) {
             return compare([&] { return dravik::initial_bisection(prod_graph(c)); },
                            [&] { return dravik_ref::initial_bisection(ref_graph(c)); },
                            [](const auto& a, const auto& b) { return a == b; });
         }},
        {"initial_partition",
         [](const Csr& c, u64 param) {
             const u64 nparts = draw_nparts(param, c.n);
             return compare([&] { return dravik::initial_partition(prod_graph(c), nparts); },
                            [&] { return dravik_ref::initial_partition(ref_graph(c), nparts); },
                            [](const auto& a, const auto& b) { return a == b; });
         }},
        {"fm_refine",
         [](const Csr& c, u64 param) {
             Rng r(param);
             const u64 nparts = static_cast<u64>(r.range(2, 9));
             const u64 passes = static_cast<u64>(r.range(0, 10));
             const std::vector<u64> start = part_vector(param, c.n, nparts);
             return compare(
                 [&] {
                     auto p = start;
                     dravik::fm_refine(prod_graph(c), p, nparts, passes);
                     return p;
                 },
                 [&] {
                     auto p = start;
                     dravik_ref::fm_refine(ref_graph(c), p, nparts, passes);
                     return p;
                 },
                 [](const auto& a, const auto& b) { return a == b; });
         }},
        {"partition",
         [](const Csr& c, u64 param) {
             const u64 nparts = draw_nparts(param, c.n);
             return compare([&] { return dravik::partition(prod_graph(c), nparts); },
                            [&] { return dravik_ref::partition(ref_graph(c), nparts); },
                            [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; });
         }},
    };
    return all;
}

u64 env_or(const char* name, u64 fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 10) : fallback;
}

// Graph sizes: mostly small (where corner cases live), some up to a few
// hundred vertices, a few up to thousands.
u64 max_n_for(u64 seed) {
    if (seed % 1000 == 0) return 3000;
    if (seed % 50 == 0) return 400;
    if (seed % 10 == 0) return 120;
    return 40;
}

TEST(Differential, StagesAndPipelineMatchReference) {
    const u64 seeds = env_or("DRAVIK_DIFF_SEEDS", 3000);
    const u64 first = env_or("DRAVIK_DIFF_FIRST_SEED", 1);
    u64 compared = 0, largest = 0;
    for (u64 seed = first; seed < first + seeds; ++seed) {
        Rng rng(seed);
        const Csr g = dravik_test::random_graph(rng, max_n_for(seed));
        largest = std::max(largest, g.n);
        for (const Stage& stage : stages()) {
            const u64 param = seed * 7919 + 17;
            const auto mismatch = stage.check(g, param);
            ++compared;
            if (!mismatch) continue;
            const Csr small = dravik_test::shrink(g, [&](const Csr& c) { return stage.check(c, param).has_value(); });
            FAIL() << "stage " << stage.name << ", seed " << seed << ": " << *stage.check(small, param)
                   << "\nsmallest graph: " << dravik_test::describe(small)
                   << "\nrerun: DRAVIK_DIFF_FIRST_SEED=" << seed << " DRAVIK_DIFF_SEEDS=1";
        }
    }
    std::cout << "[ compared ] " << seeds << " graphs, " << compared << " stage runs, largest n = " << largest
              << std::endl;
}

// The hierarchy can be built in several ways that must give the same
// levels: explicit levels, grouped levels that gather their entries or keep
// them, explicit passes inside the grouped levels, groups contracted into a
// new current graph. Each tuning below sends the random graphs down one of
// them (the default one leaves most small graphs explicit). A low pass cap
// makes the cap bind on most levels, where refinement state is carried from
// one grouped level to the next.
struct Way {
    const char* name;
    dravik::CoarsenTuning tuning;
    std::vector<dravik::Path> reaches;  // paths the random graphs must take this way
    // The random graphs with their symmetry broken: each seed in one of the
    // ways of dravik_test::Asymmetry, in turn.
    bool asymmetric = false;
};

constexpr u64 kNever = ~u64(0);
using dravik::Path;

const std::vector<Way>& ways() {
    // Fields left out keep their defaults.
    static const std::vector<Way> all = {
        {"grouped from the first pass, entries gathered",
         {.stall_share = 0, .big_share = 0, .big_pairs = 0, .hub_entries = kNever, .sorted_hub_entries = 0,
          .rebase_share = 0},
         {Path::grouped_pass, Path::leaf_merge, Path::split_walking}},
        {"grouped from the first pass, every group keeps its entries in a map",
         {.stall_share = 0, .big_share = 0, .big_pairs = 0, .hub_entries = 0, .sorted_hub_entries = kNever,
          .rebase_share = 0},
         {Path::mapped_hub}},
        {"grouped from the first pass, every group keeps its entries sorted",
         {.stall_share = 0, .big_share = 0, .big_pairs = 0, .hub_entries = 0, .sorted_hub_entries = 0,
          .rebase_share = 0},
         {Path::sorted_hub}},
        {"grouped, small groups gather, larger ones keep",
         {.stall_share = 0, .big_share = 0, .big_pairs = 0, .hub_entries = 6, .sorted_hub_entries = 12,
          .rebase_share = 0},
         {Path::mapped_hub, Path::sorted_hub, Path::leaf_merge}},
        {"grouped, big groups gathered directly, displaced list entries tallied",
         {.stall_share = 0, .big_share = 0, .big_pairs = 0, .hub_entries = kNever, .sorted_hub_entries = 0,
          .direct_gather_entries = 0, .tally_entries = 0, .rebase_share = 0},
         {Path::direct_gather, Path::tallied_list}},
        {"grouped with explicit passes while they make a quarter as many pairs as vertices",
         {.stall_share = 0, .big_share = 4, .big_pairs = 0, .explicit_shrink_share = 0, .hub_entries = 6,
          .sorted_hub_entries = 12, .rebase_share = 0},
         {Path::explicit_pass, Path::grouped_pass}},
        {"grouped with explicit passes while each shrinks the graph by a third",
         {.stall_share = 0, .big_share = 4, .big_pairs = 0, .explicit_shrink_share = 3, .hub_entries = 6,
          .sorted_hub_entries = 12, .rebase_share = 0},
         {Path::explicit_pass, Path::explicit_stopped, Path::grouped_pass}},
        {"grouped, groups contracted whenever a pass walks much",
         {.stall_share = 0, .big_share = 0, .big_pairs = 0, .hub_entries = 6, .sorted_hub_entries = 12,
          .rebase_share = 64},
         {Path::rebase}},
        {"grouped, splits read subtree sums",
         {.stall_share = 0, .big_share = 0, .big_pairs = 0, .hub_entries = 6, .sorted_hub_entries = 12,
          .rebase_share = 0, .sums_walk_factor = 0},
         {Path::split_from_sums}},
        {"grouped, splits read subtree sums, explicit passes",
         {.stall_share = 0, .big_share = 4, .big_pairs = 0, .explicit_shrink_share = 0, .hub_entries = kNever,
          .sorted_hub_entries = 0, .rebase_share = 0, .sums_walk_factor = 0},
         {Path::split_from_sums, Path::explicit_pass}},
        {"the first level transient, built again on the way back",
         {.transient_entries = 0},
         {Path::transient_level, Path::explicit_level}},
        {"default thresholds", dravik::CoarsenTuning{}, {Path::explicit_level, Path::grouped_level}},
    };
    // Every grouped way again on graphs whose entries do not come in
    // mirrored pairs: the grouped levels then keep the base's transposed
    // entries.
    static const std::vector<Way> both = [] {
        std::vector<Way> ways = all;
        for (const Way& w : all) {
            Way a = w;
            a.asymmetric = true;
            a.reaches.push_back(Path::transposed_base);
            ways.push_back(a);
        }
        return ways;
    }();
    return both;
}

std::optional<std::string> hierarchy_and_pipeline(const Csr& c, u64 param, const dravik::CoarsenTuning& tuning) {
    Rng r(param);
    const u64 target = r.next() % 24;
    if (auto m = compare([&] { return dravik::multilevel_coarsen(prod_graph(c), target, tuning); },
                         [&] { return dravik_ref::multilevel_coarsen(ref_graph(c), target); },
                         levels_difference)) {
        return "multilevel_coarsen: " + *m;
    }
    const u64 nparts = draw_nparts(param, c.n);
    const u64 passes = static_cast<u64>(r.range(1, 3)) == 3 ? 10 : static_cast<u64>(r.range(1, 2));
    if (auto m = compare([&] { return dravik::part_kway_with_passes(prod_graph(c), nparts, passes, tuning); },
                         [&] { return dravik_ref::part_kway_with_passes(ref_graph(c), nparts, passes); },
                         [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; })) {
        return "partition with " + std::to_string(passes) + " passes per level: " + *m;
    }
    return std::nullopt;
}

TEST(Differential, EveryWayOfBuildingTheHierarchyMatchesReference) {
    const u64 seeds = env_or("DRAVIK_DIFF_WAY_SEEDS", 1000);
    const u64 first = env_or("DRAVIK_DIFF_FIRST_SEED", 1);
    std::vector<u64> counts(static_cast<unsigned>(Path::count));
    for (const Way& way : ways()) {
        dravik::take_path_counts(counts.data());
        const std::string name = std::string(way.name) + (way.asymmetric ? ", symmetry broken" : "");
        for (u64 seed = first; seed < first + seeds; ++seed) {
            Rng rng(seed + 500000);
            Csr g = dravik_test::random_graph(rng, max_n_for(seed));
            const auto kind = static_cast<dravik_test::Asymmetry>(rng.range(0, 2));
            if (way.asymmetric) g = dravik_test::break_symmetry(g, rng, kind);
            const u64 param = seed * 104729 + 3;
            if (!hierarchy_and_pipeline(g, param, way.tuning)) continue;
            const Csr small =
                dravik_test::shrink(g, [&](const Csr& c) { return hierarchy_and_pipeline(c, param, way.tuning).has_value(); });
            FAIL() << name << " ("
                   << (way.asymmetric ? dravik_test::kAsymmetryNames[static_cast<int>(kind)] : "as drawn") << "), seed " << seed
                   << ": " << *hierarchy_and_pipeline(small, param, way.tuning)
                   << "\nsmallest graph: " << dravik_test::describe(small)
                   << "\nrerun: DRAVIK_DIFF_FIRST_SEED=" << seed << " DRAVIK_DIFF_WAY_SEEDS=1";
        }
        // A way that no graph takes compares nothing.
        dravik::take_path_counts(counts.data());
        if (seeds < 100) continue;
        for (const Path p : way.reaches) {
            EXPECT_GT(counts[static_cast<unsigned>(p)], 0u)
                << name << ": no graph took the path " << dravik::kPathNames[static_cast<unsigned>(p)];
        }
    }
}

// A hub that absorbs a group it did not list must still be found by the
// hubs that name the absorbed vertex: on a one-way graph only the naming
// hubs' lists say so. Stored as given (no mirrors): 0 names 1 and 2, 2 names
// four leaves, 3 names 0 and four leaves of its own. The heavy-check build
// stops at the pass that forgets such a list.
TEST(Differential, HubsNamingAnAbsorbedGroupOnAOneWayGraph) {
    Csr g;
    g.n = 12;
    const std::vector<std::vector<std::pair<u64, std::int64_t>>> lists = {
        {{1, 5}, {2, 1}}, {}, {{4, 1}, {5, 1}, {6, 1}, {7, 1}}, {{0, 1}, {8, 3}, {9, 1}, {10, 1}, {11, 1}},
        {}, {}, {}, {}, {}, {}, {}, {}};
    for (const auto& list : lists) {
        for (const auto& [v, w] : list) {
            g.adjncy.push_back(v);
            g.adjwgt.push_back(w);
        }
        g.xadj.push_back(g.adjncy.size());
    }
    g.vwgt.assign(g.n, 1);
    const dravik::CoarsenTuning tuning{.stall_share = 0, .big_share = 0, .big_pairs = 0, .hub_entries = 4,
                                       .sorted_hub_entries = kNever, .rebase_share = 0};
    for (u64 target = 1; target <= 4; ++target) {
        const auto m = compare([&] { return dravik::multilevel_coarsen(prod_graph(g), target, tuning); },
                               [&] { return dravik_ref::multilevel_coarsen(ref_graph(g), target); }, levels_difference);
        EXPECT_FALSE(m) << "target " << target << ": " << *m;
    }
}

}  // namespace
