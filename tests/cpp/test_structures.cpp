// The core's structures on their own: each one driven by a seeded table of
// random operations and checked after every operation against a plain model
// (a std::map, a std::vector, a set of members) recomputed alongside. A
// failure names the seed and the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <type_traits>
#include <vector>

#include "base/accumulator.h"
#include "base/pages.h"
#include "base/pod_array.h"
#include "base/sparse_rows.h"
#include "base/tally.h"
#include "base/weight_map.h"
#include "coarsen/checks.h"
#include "coarsen/group_contraction.h"
#include "coarsen/groups.h"
#include "coarsen/hub.h"
#include "coarsen/level_runs.h"
#include "graph/transpose.h"
#include "graph/view.h"
#include "random_graphs.h"
#include "refine/checks.h"
#include "refine/move_queue.h"
#include "refine/move_engine.h"
#include "refine/split.h"
#include "refine/subtree_sums.h"
#include "refine/tables.h"
#include "refine/topology.h"

namespace {

using dravik_test::Rng;
using u64 = std::uint64_t;
using i64 = std::int64_t;
using u32 = std::uint32_t;

// Most tests run seeds 1 to kSeeds, each a reproducible Rng sequence.
constexpr u64 kSeeds = 40;

// Puts the seed and step into a failure message so the failing run can be replayed.
#define AT(seed, step) "seed " << (seed) << ", step " << (step)

// How a base of the grouped levels stores its edges: from both ends with
// one weight, or breaking that in one of the ways a caller's graph may.
enum class Storage { symmetric, missing_mirrors, unequal_mirrors, one_way };
// Every Storage value, so loops over it cover all four layouts.
constexpr Storage kStorages[] = {Storage::symmetric, Storage::missing_mirrors, Storage::unequal_mirrors,
                                 Storage::one_way};
const char* storage_name(Storage s) {
    switch (s) {
        case Storage::symmetric: return "symmetric";
        case Storage::missing_mirrors: return "missing mirrors";
        case Storage::unequal_mirrors: return "unequal mirrors";
        // Storage::one_way is the only value left for default.
        default: return "one way";
    }
}

// A random graph free of self loops, as the base of the grouped levels
// always is, its edges u - v (u < v, repeats kept) stored as `storage`
// says: from both ends with one weight; with some mirrors left out; with
// some mirrors of another weight; or from the lower end only.
dravik::Graph base_graph(Rng& rng, u64 max_n, Storage storage = Storage::symmetric) {
    // Only entries with u < v are read, so each one is a single edge; entries going down are
    // ignored and self loops (u == v) are dropped.
    const dravik_test::Csr c = dravik_test::random_graph(rng, max_n);
    std::vector<std::vector<std::pair<u64, i64>>> lists(c.n);
    for (u64 u = 0; u < c.n; ++u) {
        for (u64 e = c.xadj[u]; e < c.xadj[u + 1]; ++e) {
            const u64 v = c.adjncy[e];
            const i64 w = c.adjwgt.empty() ? 1 : c.adjwgt[e];
            if (u >= v) continue;
            lists[u].push_back({v, w});
            // The short circuits decide what Rng draws: one_way draws nothing here, while
            // missing_mirrors draws once per edge and leaves the mirror out with chance 30.
            if (storage == Storage::one_way || (storage == Storage::missing_mirrors && rng.chance(30))) continue;
            // Under unequal_mirrors the mirror's weight is shifted by a random amount that can be
            // zero, so such a mirror may still match.
            lists[v].push_back({u, storage == Storage::unequal_mirrors && rng.chance(30) ? w + rng.range(-2, 3) : w});
        }
    }
    // The graph is filled field by field and always carries adjwgt, with weight 1 where the random
    // graph had none; vertex weights are copied as they are.
    dravik::Graph g;
    g.n = c.n;
    g.xadj.push_back(0);
    for (const auto& list : lists) {
        for (const auto& [v, w] : list) g.adjncy.push_back(v), g.adjwgt.push_back(w);
        g.xadj.push_back(g.adjncy.size());
    }
    g.vwgt = c.vwgt;
    return g;
}


// The weight of the entries between groups x and y, both ways.
template <class G>
i64 between_groups(const G& base, const dravik::Groups<u32, i64>& groups, u64 x, u64 y) {
    // Adds entries from x's members into y, then from y's members into x, so with symmetric
    // storage each edge between the groups counts twice, and with one_way storage once.
    i64 w = 0;
    for (const auto& [a, b] : {std::pair{x, y}, std::pair{y, x}}) {
        dravik::for_each_member(groups, a, [&](u64 m) {
            for (u64 e = base.begin(m); e < base.end(m); ++e) {
                if (groups.group[base.adjncy[e]] == b) w += base.ew(e);
            }
        });
    }
    return w;
}

// A base graph stored as `storage`, its transposed entries (given to the
// groups when the base is not symmetric), and the groups over it after up
// to `steps` random merges of two live groups x < y that leave at least
// `groups_left` groups, each logged with the weight between the two groups
// both ways; after_merge() runs after each one. Views point into the
// structure itself: fill it in place.
struct MergedBase {
    dravik::Graph g;
    dravik::InputView base;
    dravik::Transposed<> transposed;
    dravik::InputView transposed_view;
    // Points at this structure's own transposed_view, or is null for symmetric storage; it is what
    // init_groups and build_sums receive.
    const dravik::InputView* named = nullptr;
    dravik::Groups<u32, i64> groups;
    // One entry per merge, in merge order: the kept group x, the absorbed group y, and the weight
    // between them just before.
    std::vector<u32> xs, ys;
    std::vector<i64> ws;
};

template <class F>
void merge_at_random(MergedBase& m, Rng& rng, u64 max_n, Storage storage, u64 steps_per_vertex, u64 groups_left,
                     F after_merge) {
    // Built in order: the graph, its view, the transpose of that view, then a view of the
    // transpose, each reading the one before.
    m.g = base_graph(rng, max_n, storage);
    m.base = dravik::view_of(m.g);
    m.transposed = dravik::transpose(m.base);
    m.transposed_view = m.transposed.view();
    m.named = storage == Storage::symmetric ? nullptr : &m.transposed_view;
    dravik::init_groups(m.groups, m.base, m.named);
    const u64 n = m.g.n;
    // Each merge removes one live group, so the second bound keeps at least groups_left alive:
    // with n 10 and groups_left 2 at most 8 merges happen, and skipped pairs still use up one of
    // the steps_per_vertex * n tries.
    for (u64 step = 0; step < steps_per_vertex * n && m.xs.size() + groups_left < n; ++step) {
        const u64 x = rng.next() % n, y = rng.next() % n;
        if (x >= y || !dravik::alive(m.groups, x) || !dravik::alive(m.groups, y)) continue;
        // The weight is taken before merge_groups, while x and y are still apart.
        m.ws.push_back(between_groups(m.base, m.groups, x, y));
        dravik::merge_groups(m.groups, x, y);
        m.xs.push_back(static_cast<u32>(x));
        m.ys.push_back(static_cast<u32>(y));
        // after_merge sees xs, ys and ws already holding this merge.
        after_merge();
    }
}

TEST(Structures, PodArrayKeepsWhatAVectorKeeps) {
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        dravik::PodArray<i64> a;
        std::vector<i64> model;
        for (u64 step = 0; step < 300; ++step) {
            // Cases 0 to 5 each exercise one operation; any other draw lands in default.
            switch (rng.range(0, 6)) {
                case 0: {  // grow: new elements are unwritten, so write them
                    const u64 n = model.size() + static_cast<u64>(rng.range(0, 40));
                    const u64 old = model.size();
                    a.resize(n);
                    model.resize(n);
                    for (u64 i = old; i < n; ++i) a[i] = model[i] = rng.range(-9, 9);
                    break;
                }
                case 1: {
                    // Shrinks to a random size no larger than the current one, so nothing needs
                    // writing.
                    const u64 n = static_cast<u64>(rng.range(0, static_cast<i64>(model.size())));
                    a.resize(n);
                    model.resize(n);
                    break;
                }
                case 2: {
                    const i64 v = rng.range(-9, 9);
                    a.push_back(v);
                    model.push_back(v);
                    break;
                }
                case 3: {
                    const u64 n = static_cast<u64>(rng.range(0, 30));
                    const i64 v = rng.range(-9, 9);
                    a.assign(n, v);
                    model.assign(n, v);
                    break;
                }
                case 4:
                    a.shrink_to_fit();
                    // After shrink_to_fit the capacity must equal the size.
                    EXPECT_EQ(a.capacity(), a.size()) << AT(seed, step);
                    break;
                case 5: {  // copies are deep, moves leave the source empty
                    dravik::PodArray<i64> copy(a);
                    dravik::PodArray<i64> moved(std::move(copy));
                    // The move must leave copy empty; a = moved then copies back, and bumping
                    // moved[0] afterwards must not reach a, which the check after the switch
                    // compares with the unchanged model.
                    EXPECT_TRUE(copy.empty()) << AT(seed, step);
                    a = moved;
                    if (!moved.empty()) moved[0] += 1;
                    break;
                }
                default:
                    // Releases with chance 20, after which the array must read as empty.
                    if (rng.chance(20)) {
                        a.release();
                        model.clear();
                    }
            }
            // After every operation the contents must equal the model and capacity must cover the
            // size.
            ASSERT_EQ(std::vector<i64>(a.begin(), a.end()), model) << AT(seed, step);
            ASSERT_GE(a.capacity(), a.size()) << AT(seed, step);
        }
    }
}

// Storage of kMappedBytes and more is mapped from the kernel instead of
// malloc'd: an array that grows into it, is shrunk in place, grows again
// (mremap), is copied, moved, swapped with a malloc'd one and shrunk back
// below it keeps every value, and the ones it was given at every step.
TEST(Structures, PodArrayKeepsItsValuesAcrossMappedStorage) {
    // kBig u32 elements fill exactly kMappedBytes, so the sizes below sit under it, just over, far
    // over, back under, between, tiny, empty and right on the line.
    constexpr u64 kBig = dravik::kMappedBytes / sizeof(u32);
    for (u64 seed = 1; seed <= 4; ++seed) {
        Rng rng(seed);
        dravik::PodArray<u32> a;
        std::vector<u32> model;
        // Writes fresh values from `from` to the end in both the array and the model; after a
        // shrink there is nothing to write.
        const auto set_tail = [&](u64 from) {
            for (u64 i = from; i < model.size(); ++i) a[i] = model[i] = static_cast<u32>(rng.next());
        };
        const std::vector<u64> sizes = {kBig / 2, kBig + 1, 3 * kBig, kBig / 3, 2 * kBig + 777, 5, 0, kBig};
        for (u64 step = 0; step < sizes.size(); ++step) {
            const u64 n = sizes[step], old = model.size();
            a.resize(n);
            model.resize(n);
            set_tail(old);
            if (rng.chance(50)) {
                a.shrink_to_fit();
                ASSERT_EQ(a.capacity(), a.size()) << AT(seed, step);
            }
            for (u64 i = 0; i < 1000 && !model.empty(); ++i) {  // grow by pushing, across the line too
                const u32 v = static_cast<u32>(rng.next());
                a.push_back(v);
                model.push_back(v);
            }
            dravik::PodArray<u32> copy(a);
            // Swapping the copy with a small array leaves small holding the copy of a and copy
            // holding three 7s, both checked below.
            dravik::PodArray<u32> small(3, 7);
            copy.swap(small);
            ASSERT_EQ(std::vector<u32>(small.begin(), small.end()), model) << AT(seed, step);
            dravik::PodArray<u32> moved(std::move(small));
            ASSERT_TRUE(small.empty()) << AT(seed, step);
            // a is replaced by the moved array, so the values it ends with have come through a
            // copy, a swap and two moves.
            a = std::move(moved);
            ASSERT_EQ(std::vector<u32>(a.begin(), a.end()), model) << AT(seed, step);
            ASSERT_EQ(std::vector<u32>(copy.begin(), copy.end()), std::vector<u32>(3, 7)) << AT(seed, step);
        }
        // release must empty the array whatever size it last had.
        a.release();
        ASSERT_TRUE(a.empty());
    }
}

TEST(Structures, SparseRowsKeepEveryRowApart) {
    struct Slot {
        // One slot: a key and a weight, compared by both.
        u64 key;
        i64 w;
        bool operator==(const Slot& o) const { return key == o.key && w == o.w; }
    };
    struct Head {
        // A head starts with mark 7, so an open that hands back a head still holding an earlier
        // mark shows up.
        u64 mark = 7;
    };
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        const u64 n = static_cast<u64>(rng.range(1, 12));
        dravik::SparseRows<Slot, Head> rows;
        rows.reset(n);
        std::map<u64, std::vector<Slot>> model;
        std::map<u64, u64> marks;
        for (u64 step = 0; step < 400; ++step) {
            const u64 v = rng.next() % n;
            switch (rng.range(0, 5)) {
                case 0:
                    // open starts row v afresh even if it already held slots or a mark, so the
                    // model row and its mark are reset as well.
                    rows.open(v, static_cast<u64>(rng.range(1, 3)));
                    EXPECT_EQ(rows.row(v).head.mark, 7u) << AT(seed, step);  // a fresh head
                    model[v].clear();
                    marks[v] = static_cast<u64>(rng.range(0, 99));
                    rows.row(v).head.mark = marks[v];
                    break;
                case 1:
                case 2:
                    if (model.count(v)) {
                        const Slot s{rng.next() % 50, rng.range(-5, 5)};
                        // Appends only to open rows, with 6 as the most; the test takes a slot out
                        // at 6, so no row grows past that.
                        rows.append(v, s, 6);
                        model[v].push_back(s);
                        if (model[v].size() == 6) {  // full at `most`: take one out again
                            rows.remove(v, 0);
                            // Removal is modelled as moving the last slot into the freed place, so
                            // slot order after a remove is checked exactly.
                            model[v][0] = model[v].back();
                            model[v].pop_back();
                        }
                    }
                    break;
                case 3:
                    if (model.count(v) && !model[v].empty()) {
                        const u32 i = static_cast<u32>(rng.next() % model[v].size());
                        rows.remove(v, i);
                        model[v][i] = model[v].back();
                        model[v].pop_back();
                    }
                    break;
                case 4: {
                    const u64 w = rng.next() % n;
                    // Only moves onto a row that is not open, which also rules out v == w; the
                    // mark travels with the row.
                    if (model.count(v) && !model.count(w)) {
                        rows.move(v, w);
                        model[w] = model[v];
                        marks[w] = marks[v];
                        model.erase(v);
                    }
                    break;
                }
                default:
                    // drop is also called on rows that are not open, and must leave them absent.
                    rows.drop(v);
                    model.erase(v);
            }
            // After every step each row's presence, mark and slots in order must match the model.
            for (u64 x = 0; x < n; ++x) {
                ASSERT_EQ(rows.has(x), model.count(x) == 1) << AT(seed, step) << ", row " << x;
                if (!rows.has(x)) continue;
                ASSERT_EQ(rows.row(x).head.mark, marks[x]) << AT(seed, step);
                const std::vector<Slot> got(rows.slots(x), rows.slots(x) + rows.count(x));
                ASSERT_EQ(got, model[x]) << AT(seed, step) << ", row " << x;
            }
        }
    }
}

TEST(Structures, StampedAccumulatorAddsUpEachRoundOnItsOwn) {
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        const u64 n = static_cast<u64>(rng.range(1, 30));
        dravik::StampedAccumulator<u32, i64> acc;
        acc.resize(n);
        for (u64 round = 0; round < 50; ++round) {
            // start() begins a round; nothing added in earlier rounds may show through.
            acc.start();
            std::map<u64, i64> model;
            std::vector<u32> order;
            for (u64 step = 0, adds = static_cast<u64>(rng.range(0, 20)); step < adds; ++step) {
                const u64 key = rng.next() % n;
                const i64 w = rng.range(-3, 3);
                // order records each key at its first touch in the round, whether that touch is an
                // add or a mark.
                if (!model.count(key)) order.push_back(static_cast<u32>(key));
                if (rng.chance(20)) {
                    // mark must report true only for a key not yet touched this round; model[key]
                    // += 0 records the touch with nothing added.
                    EXPECT_EQ(acc.mark(key), !model.count(key)) << AT(seed, round);
                    model[key] += 0;
                } else {
                    acc.add(key, w);
                    model[key] += w;
                }
            }
            // keys() must list this round's keys once each, in first-touch order.
            ASSERT_EQ(acc.keys(), order) << AT(seed, round);
            for (u64 key = 0; key < n; ++key) {
                ASSERT_EQ(acc.touched(key), model.count(key) == 1) << AT(seed, round);
                if (model.count(key)) {
                    // Weights may be negative, so sums can cancel to zero and still be read back
                    // for a touched key.
                    ASSERT_EQ(acc.value(key), model[key]) << AT(seed, round);
                }
            }
        }
    }
}

// Rounds of adds read back in key order, over key ranges that span several
// words of either level of bits (a round's keys bunched in one stretch, or
// spread over all of it), and a range that grows between rounds: each
// round's read gives exactly its sums, ascending, and leaves nothing behind
// for the next.
TEST(Structures, TallyReadsBackEachRoundsSumsInKeyOrder) {
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        dravik::Tally<i64> tally;
        u64 n = static_cast<u64>(rng.range(1, 70));
        tally.resize(n);
        for (u64 round = 0; round < 30; ++round) {
            if (rng.chance(15)) {
                // Now and then the key range grows or is set to a new random size, so reads run
                // over ranges of many words.
                n = rng.chance(50) ? n + static_cast<u64>(rng.range(1, 9000)) : static_cast<u64>(rng.range(1, 20000));
                tally.resize(n);
            }
            std::map<u64, i64> model;
            // first and width pick the stretch a round's keys fall in: a short run of at most 130
            // keys from a random start, or everything from 0 to n.
            const u64 first = rng.chance(50) ? rng.next() % n : 0;
            const u64 width = rng.chance(50) ? std::min<u64>(n - first, 1 + rng.next() % 130) : n - first;
            for (u64 step = 0, adds = static_cast<u64>(rng.range(0, 200)); step < adds; ++step) {
                // key lies in [first, first + width), which stays below n since width is at most n
                // - first.
                const u64 key = first + rng.next() % width;
                const i64 w = rng.range(-3, 3);
                tally.add(key, w);
                // The model gets an entry at the first add even when w is 0, so a key whose adds
                // cancel must still be read, with sum 0.
                model[key] += w;
            }
            std::vector<std::pair<u64, i64>> read;
            tally.read([&](u64 key, i64 w) { read.push_back({key, w}); });
            const std::vector<std::pair<u64, i64>> expected(model.begin(), model.end());
            // std::map iterates in ascending key order, so expected is already in the order the
            // read must give.
            ASSERT_EQ(read, expected) << AT(seed, round) << ", keys below " << n;
        }
        // A read of a round without adds calls nothing.
        tally.read([&](u64 key, i64) { FAIL() << "seed " << seed << ": key " << key << " read twice"; });
    }
}

TEST(Structures, WeightMapFindsWhatWasSet) {
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        dravik::WeightMap<u32, i64> map;
        std::map<u64, i64> model;
        const u64 keys = static_cast<u64>(rng.range(1, 2000));
        for (u64 step = 0; step < 600; ++step) {
            // Clears with a small chance, so most runs hold many keys between clears.
            if (rng.chance(2)) {
                map.clear();
                model.clear();
            }
            const u64 key = rng.next() % keys;
            const i64 w = rng.range(-100, 100);
            // set overwrites any earlier weight of the same key, so size counts distinct keys.
            map.set(key, w);
            model[key] = w;
            ASSERT_EQ(map.size(), model.size()) << AT(seed, step);
            const u64 probe = rng.next() % keys;
            // find must return null exactly when the probed key has not been set since the last
            // clear.
            const i64* found = map.find(probe);
            ASSERT_EQ(found != nullptr, model.count(probe) == 1) << AT(seed, step);
            if (found != nullptr) {
                ASSERT_EQ(*found, model[probe]) << AT(seed, step);
            }
        }
        std::map<u64, i64> listed;
        // emplace fails on a key already listed, so for_each must list each key once, and the
        // listing must equal the model.
        map.for_each([&](u64 key, i64 w) { EXPECT_TRUE(listed.emplace(key, w).second) << "seed " << seed; });
        EXPECT_EQ(listed, model) << "seed " << seed;
    }
}

// Groups over a random graph, merged and split again in reverse, against
// member sets.
TEST(Structures, GroupsMergeAndSplitBackExactly) {
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        const dravik_test::Csr csr = dravik_test::random_graph(rng, 40);
        const dravik::Graph g = dravik_test::to_graph<dravik::Graph>(csr);
        const dravik::InputView base = dravik::view_of(g);
        dravik::Groups<u32, i64> groups;
        // Every vertex starts as its own group, as the model's singleton sets say.
        dravik::init_groups(groups, base);
        std::vector<std::set<u64>> model(g.n);
        for (u64 v = 0; v < g.n; ++v) model[v] = {v};
        std::vector<std::pair<u64, u64>> merges;
        // After each change: groups_mismatch must find nothing, a group is alive exactly when its
        // model set is non-empty, and for_each_member must list the group's own id first.
        auto check = [&](u64 step) {
            ASSERT_EQ(dravik::groups_mismatch(base, groups), "") << AT(seed, step);
            for (u64 r = 0; r < g.n; ++r) {
                ASSERT_EQ(dravik::alive(groups, r), !model[r].empty()) << AT(seed, step);
                if (model[r].empty()) continue;
                std::set<u64> members;
                std::vector<u64> order;
                dravik::for_each_member(groups, r, [&](u64 b) { members.insert(b), order.push_back(b); });
                ASSERT_EQ(members, model[r]) << AT(seed, step);
                ASSERT_EQ(order.front(), r) << AT(seed, step);
            }
        };
        // At most 3n tries; draws of the same group twice are skipped and still use up a try.
        for (u64 step = 0; step < 3 * g.n; ++step) {
            std::vector<u64> alive;
            for (u64 r = 0; r < g.n; ++r) {
                if (!model[r].empty()) alive.push_back(r);
            }
            if (alive.size() < 2) break;
            u64 x = alive[rng.next() % alive.size()], y = alive[rng.next() % alive.size()];
            if (x == y) continue;
            // merge_groups is always called with x < y; x keeps its id and takes in y's members.
            if (x > y) std::swap(x, y);
            dravik::merge_groups(groups, x, y);
            model[x].insert(model[y].begin(), model[y].end());
            model[y].clear();
            merges.push_back({x, y});
            check(step);
        }
        // Counts i down from merges.size() - 1 to 0 without the unsigned index wrapping.
        for (u64 i = merges.size(); i-- > 0;) {
            const auto [x, y] = merges[i];
            // y's members are those it had when it was merged: recompute them
            // from the merges made before.
            dravik::split_groups(groups, x, y);
            std::vector<std::set<u64>> before(g.n);
            for (u64 v = 0; v < g.n; ++v) before[v] = {v};
            for (u64 j = 0; j < i; ++j) {
                // Replaying merges 0 to i - 1 from singletons gives the sets as they stood before
                // merge i.
                before[merges[j].first].insert(before[merges[j].second].begin(), before[merges[j].second].end());
                before[merges[j].second].clear();
            }
            model = before;
            // Step numbers continue past the merge steps, so a failure tells which split it was.
            check(merges.size() + (merges.size() - i));
        }
    }
}

TEST(Structures, LevelRunsGiveBackEveryLevelLastFirst) {
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        dravik::LevelRuns runs;
        std::vector<u64> per_level;
        u64 total = 0;
        for (u64 l = 0, levels = static_cast<u64>(rng.range(0, 60)); l < levels; ++l) {
            // Most levels hold one merge; the others hold a random count.
            const u64 merges = rng.chance(70) ? 1 : static_cast<u64>(rng.range(1, 5));
            dravik::add_level(runs, merges);
            per_level.push_back(merges);
            total += merges;
        }
        EXPECT_EQ(runs.total_levels, per_level.size());
        std::vector<std::pair<u64, u64>> got, want;
        // Each level is expected as a [first, last) range of merge indices, last level first.
        dravik::for_each_level_backward(runs, total, [&](u64 first, u64 last) { got.push_back({first, last}); });
        u64 end = total;
        for (u64 l = per_level.size(); l-- > 0;) {
            // With per_level {1, 3, 2} and total 6 the ranges are (4, 6), (1, 4), (0, 1).
            want.push_back({end - per_level[l], end});
            end -= per_level[l];
        }
        EXPECT_EQ(got, want) << "seed " << seed;
    }
}

// A hub's current weights and the reachability of every entry the choice
// may take (above the owner, weight at least 0: in the heap with its weight,
// or unchanged in `ranked` from `next` on; below: in `lower`).
std::string hub_mismatch(const dravik::Hub<u32, i64>& hub, u64 owner, const std::map<u64, i64>& model) {
    for (const auto& [key, w] : model) {
        i64 kept = 0;
        // Every model key must be found with exactly its weight.
        if (!dravik::hub_weight(hub, key, &kept) || kept != w) return "weight of " + std::to_string(key);
        // Keys with negative weight, and the owner, need only the weight check.
        if (w < 0 || key == owner) continue;
        bool reachable = false;
        if (key < owner) {
            for (const u32 k : hub.lower) reachable = reachable || k == key;
        } else {
            for (const auto& e : hub.heap) reachable = reachable || (e.key == key && e.w == w);
            // A key absent from map may instead be reached through ranked, at index next or later
            // with its current weight.
            if (hub.map.find(key) == nullptr) {
                for (u64 i = hub.next; i < hub.ranked.size(); ++i) {
                    reachable = reachable || (hub.ranked[i].key == key && hub.ranked[i].w == w);
                }
            }
        }
        if (!reachable) return "entry " + std::to_string(key) + " cannot be chosen";
    }
    u64 listed = 0;
    // The predicate accepts every key; an entry counts only when its key and weight match the
    // model, and the count must reach the model's size.
    dravik::for_each_hub_entry(hub, [](u64) { return true; }, [&](u64 key, i64 w) {
        listed += model.count(key) && model.at(key) == w;
    });
    if (listed != model.size()) return "for_each lists " + std::to_string(listed) + " of " + std::to_string(model.size());
    // An empty string means nothing was found wrong.
    return {};
}

TEST(Structures, HubsKeepTheirEntriesInBothForms) {
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        // The owner lies in 0 to 50; every other key below 100 starts with chance 40, with a
        // weight that may be negative.
        const u64 owner = static_cast<u64>(rng.range(0, 50));
        std::map<u64, i64> model;
        std::vector<std::pair<u32, i64>> start;
        for (u64 key = 0; key < 100; ++key) {
            if (key != owner && rng.chance(40)) {
                model[key] = rng.range(-2, 6);
                start.push_back({static_cast<u32>(key), model[key]});
            }
        }
        dravik::Hub<u32, i64> hub;
        // Even seeds pass true for the sorted flag and odd ones false, at every rebuild.
        const bool sorted = seed % 2 == 0;
        dravik::rebuild_hub(hub, owner, start, sorted);
        ASSERT_EQ(hub_mismatch(hub, owner, model), "") << "seed " << seed << " after the first rebuild";
        for (u64 step = 0; step < 300; ++step) {
            const u64 key = rng.next() % 100;
            if (key == owner) continue;
            // With chance 5 the hub is rebuilt from the model's current entries, which std::map
            // lists in ascending key order.
            if (rng.chance(5)) {
                std::vector<std::pair<u32, i64>> entries(model.begin(), model.end());
                dravik::rebuild_hub(hub, owner, entries, sorted);
            } else {
                const i64 w = rng.range(-3, 3);
                // Otherwise a change of weight is added, which may add a new key or bring one to
                // zero or below.
                dravik::hub_add(hub, owner, key, w);
                model[key] += w;
            }
            ASSERT_EQ(hub_mismatch(hub, owner, model), "") << AT(seed, step);
            // hub_size may count more entries than the model but never fewer.
            ASSERT_EQ(dravik::hub_size(hub) >= model.size(), true) << AT(seed, step);
        }
    }
}

// Subtree sums over a random merge forest, through moves and splits, against
// recomputation from the groups' members (refine/checks.h).
TEST(Structures, SubtreeSumsFollowMovesAndSplits) {
    for (const Storage storage : kStorages) {
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        MergedBase m;
        // One try per vertex, leaving at least one group.
        merge_at_random(m, rng, 40, storage, 1, 1, [] {});
        const dravik::Graph& g = m.g;
        // Graphs below two vertices are skipped.
        if (g.n < 2) continue;
        const dravik::InputView& base = m.base;
        const dravik::InputView* named = m.named;
        dravik::Groups<u32, i64>& groups = m.groups;
        const std::vector<u32>& xs = m.xs;
        const std::vector<u32>& ys = m.ys;
        const std::vector<i64>& ws = m.ws;
        const u64 nparts = static_cast<u64>(rng.range(2, 4));
        std::vector<u64> part(g.n);
        // Every vertex gets a random part, though the checks read only live groups' parts.
        for (u64 v = 0; v < g.n; ++v) part[v] = rng.next() % nparts;
        dravik::SubtreeSums<dravik::InputView, u32, i64, u64> sums;
        // Sums are built from the merge log, with named supplying the transposed entries for the
        // non-symmetric layouts.
        dravik::build_sums(sums, base, named, groups, part.data(), xs.data(), ys.data(), ws.data(), xs.size());
        auto check_all = [&](u64 step) {
            for (u64 r = 0; r < g.n; ++r) {
                if (dravik::alive(groups, r)) {
                    ASSERT_EQ(dravik::sums_mismatch(sums, r, part[r]), "") << storage_name(storage) << ", " << AT(seed, step);
                }
            }
        };
        check_all(0);
        // Merges are undone last first; step starts at 1 because step 0 is the check right after
        // building.
        for (u64 i = xs.size(), step = 1; i-- > 0; ++step) {
            for (u64 moves = static_cast<u64>(rng.range(0, 2)); moves > 0; --moves) {
                const u64 r = rng.next() % g.n;
                if (!dravik::alive(groups, r)) continue;
                // to is from plus 1 to nparts - 1, wrapped, so it always differs from from: with
                // nparts 3, from 2 and a draw of 0, to is 0.
                const u64 from = part[r], to = (from + 1 + rng.next() % (nparts - 1)) % nparts;
                part[r] = to;
                dravik::sums_moved(sums, r, from, to);
            }
            // Groups are split before their sums, and split_sums gets the weight logged for this
            // merge.
            dravik::split_groups(groups, xs[i], ys[i]);
            dravik::split_sums(sums, xs[i], ys[i], ws[i]);
            // y has just come out of x, so its sums are checked against x's part before part[y] is
            // set to match.
            ASSERT_EQ(dravik::sums_mismatch(sums, ys[i], part[xs[i]]), "") << storage_name(storage) << ", " << AT(seed, step);
            part[ys[i]] = part[xs[i]];
            check_all(step);
            // A failed ASSERT inside check_all leaves only the lambda, so the test has to stop
            // here.
            if (HasFatalFailure()) return;
        }
    }
    }
}

TEST(Structures, ConnectionTablesMatchTheConnectionsTheyStandFor) {
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        const u64 n = static_cast<u64>(rng.range(1, 8));
        const u64 nparts = static_cast<u64>(rng.range(2, 9));
        dravik::ConnectionTables<u32> t;
        dravik::reset_tables(t, n, nparts);
        std::vector<u64> own(n, 0);
        // The model holds the own part too, so internal_weight must equal model[v][own[v]].
        std::vector<std::map<u64, i64>> model(n);  // every part, own included
        auto check = [&](u64 v, u64 step) {
            // Vertices without a table are not checked.
            if (!dravik::has_table(t, v)) return;
            ASSERT_EQ(dravik::internal_weight(t, v), model[v][own[v]]) << AT(seed, step);
            u64 positive = 0;
            i64 top = std::numeric_limits<i64>::min();
            for (u64 k = 0; k < nparts; ++k) {
                const i64 c = model[v].count(k) ? model[v][k] : 0;
                ASSERT_EQ(dravik::connection(t, v, k), c) << AT(seed, step) << ", part " << k;
                // positive counts the other parts with a positive connection; top is the largest
                // non-zero connection among them, and is positive whenever positive is non-zero.
                if (k != own[v] && c != 0) positive += c > 0, top = std::max(top, c);
            }
            ASSERT_EQ(dravik::table_head(t, v).positive, positive) << AT(seed, step);
            if (positive != 0) {
                // bound may exceed the top connection but must not fall below it.
                ASSERT_GE(dravik::table_head(t, v).bound, top) << AT(seed, step);
            }
            // A table never holds more rows than there are parts.
            ASSERT_LE(t.rows.count(v), nparts) << AT(seed, step);
        };
        dravik::StampedAccumulator<u32, i64> by_part;
        by_part.resize(nparts);
        for (u64 step = 0; step < 400; ++step) {
            const u64 v = rng.next() % n;
            switch (rng.range(0, 4)) {
                case 0:  // a fresh table holding only the own part
                    own[v] = rng.next() % nparts;
                    // The model starts empty, so every connection of the new table must read 0.
                    dravik::open_table(t, v, own[v], static_cast<u64>(rng.range(0, 10)));
                    model[v].clear();
                    break;
                case 1: {  // a table filled from added-up weights
                    own[v] = rng.next() % nparts;
                    by_part.start();
                    model[v].clear();
                    for (u64 i = 0, c = static_cast<u64>(rng.range(0, 10)); i < c; ++i) {
                        const u64 k = rng.next() % nparts;
                        const i64 w = rng.range(-3, 5);
                        by_part.add(k, w);
                        model[v][k] += w;
                    }
                    // The table is filled from this round's sums in by_part, which may include the
                    // own part and zero or negative totals.
                    dravik::fill_table(t, v, own[v], 10, by_part);
                    break;
                }
                case 2:
                case 3:
                    // Connections change only on vertices that already have a table; an add may
                    // give a part its first entry.
                    if (dravik::has_table(t, v)) {
                        const u64 k = rng.next() % nparts;
                        const i64 w = rng.range(-4, 4);
                        dravik::add_connection(t, v, k, w);
                        model[v][k] += w;
                    }
                    break;
                default:
                    if (dravik::has_table(t, v)) {  // v moves to another part
                        const u64 before = own[v];
                        own[v] = rng.next() % nparts;
                        // A draw of the same part is skipped, so own_part_first always gets two
                        // different parts.
                        if (own[v] == before) break;
                        dravik::own_part_first(t, v, own[v], before);
                        // After the own part changes the head is recounted, since positive and
                        // bound leave the own part out.
                        dravik::recount_head(t, v);
                    }
            }
            check(v, step);
        }
    }
}

TEST(Structures, MoveQueueGivesMovesInTheScanOrderAndReleasesWhatFits) {
    using Move = dravik::Move<u32>;
    for (u64 seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        dravik::MoveQueue<u32> q;
        // Four waiting lists, one per part a move can go to.
        q.waiting.assign(4, {});
        std::vector<Move> model;
        for (u64 i = 0, c = static_cast<u64>(rng.range(0, 60)); i < c; ++i) {
            // Gains may be negative and the same move may be pushed twice; each pushed move must
            // come out once.
            const Move m{rng.range(-3, 6), static_cast<u32>(rng.next() % 20), static_cast<u32>(rng.next() % 4)};
            dravik::push_move(q, m);
            model.push_back(m);
        }
        // Greatest gain, then lowest vertex, then lowest part.
        std::sort(model.begin(), model.end(), [](const Move& a, const Move& b) {
            return a.gain != b.gain ? a.gain > b.gain : a.v != b.v ? a.v < b.v : a.to < b.to;
        });
        // Moves must pop in that order, after which the queue must be empty.
        for (const Move& want : model) {
            Move got{};
            ASSERT_TRUE(dravik::pop_move(q, &got)) << "seed " << seed;
            ASSERT_TRUE(got.gain == want.gain && got.v == want.v && got.to == want.to) << "seed " << seed;
        }
        Move none{};
        EXPECT_FALSE(dravik::pop_move(q, &none));
        // Waiting moves come back, lightest first, once they fit.
        std::vector<i64> weights;
        for (u32 v = 0; v < 10; ++v) {
            const i64 w = rng.range(1, 9);
            // Ten moves to part 2, each with a weight drawn here.
            dravik::wait_move(q, Move{1, v, 2}, w);
            weights.push_back(w);
        }
        const i64 room = rng.range(0, 12);
        // Releasing part 2's waiting moves with a random room: exactly those weighing at most room
        // must come back into the queue.
        dravik::release_waiting(q, 2, 0, room);
        u64 released = 0;
        while (dravik::pop_move(q, &none)) ++released;
        EXPECT_EQ(released, static_cast<u64>(std::count_if(weights.begin(), weights.end(),
                                                           [&](i64 w) { return w <= room; })))
            << "seed " << seed;
        // The rest must remain in part 2's list.
        EXPECT_EQ(q.waiting[2].size(), weights.size() - released) << "seed " << seed;
    }
}

// The move engine carried across splits, as the way back runs it over the
// grouped levels, against a fresh engine started at every level from that
// level's graph: after every split, every vertex that a fresh engine gives a
// table has the same connections in the carried one; after every
// refinement pass of a level, both moved the same vertices to the same parts
// in the same order. Splits walk the smaller side or read subtree sums.
TEST(Structures, AnEngineCarriedAcrossSplitsMovesAsAFreshOne) {
    using Base = dravik::InputView;
    for (const Storage storage : kStorages) {
    for (const bool from_sums : {false, true}) {
        // Four times as many seeds as elsewhere, for every storage and both ways of splitting.
        for (u64 seed = 1; seed <= 4 * kSeeds; ++seed) {
            Rng rng(seed);
            // Random merges, cut into levels of one to three merges.
            MergedBase m;
            std::vector<u64> level_ends;
            // Two tries per vertex, leaving at least two groups; after any merge a level ends
            // there with chance 50.
            merge_at_random(m, rng, 60, storage, 2, 2, [&] {
                if (rng.chance(50)) level_ends.push_back(m.xs.size());
            });
            const dravik::Graph& g = m.g;
            if (g.n < 3) continue;
            const Base& base = m.base;
            const Base* named = m.named;
            dravik::Groups<u32, i64>& groups = m.groups;
            const std::vector<u32>& xs = m.xs;
            const std::vector<u32>& ys = m.ys;
            const std::vector<i64>& ws = m.ws;
            // level_ends holds running merge counts ending at the total; level l covers merges
            // from level_ends[l - 1], or 0 for the first, up to level_ends[l]: with 5 merges and
            // ends {2, 5}, level 1 is merges 2 to 4 and level 0 merges 0 and 1.
            if (level_ends.empty() || level_ends.back() != xs.size()) level_ends.push_back(xs.size());
            const u64 nparts = static_cast<u64>(rng.range(2, 5));
            const u64 passes = static_cast<u64>(rng.range(1, 3));
            std::vector<u32> part(g.n, 0);
            // The carried engine works on part itself.
            for (u64 v = 0; v < g.n; ++v) part[v] = static_cast<u32>(rng.next() % nparts);

            // A fresh engine on the level as the groups now stand, from a copy
            // of the parts.
            using Fresh = dravik::GroupTopology<Base, u32, i64, dravik::NoSums>;
            // The fresh engines run without subtree sums.
            const Fresh fresh_topo{base, groups, nullptr, named};
            // Contracts the groups as they now stand, copies the current parts and starts a fresh
            // engine on that copy, so it never writes into part.
            auto fresh_engine = [&](std::vector<u32>& fresh_part, dravik::MoveEngine<Fresh, u32>& fresh) {
                dravik::PodArray<u32> rep;
                const auto level = dravik::contract_groups(base, groups, static_cast<const u32*>(nullptr), rep,
                                                           dravik::CoarsenTuning{});
                fresh_part = part;
                dravik::start_engine_coarse(fresh, fresh_topo, fresh_part.data(), nparts, level.view(), rep.data());
            };
            dravik::SubtreeSums<Base, u32, i64, u32> sums;
            // Sums exist only when splits read them; otherwise the topology gets a null pointer.
            if (from_sums) {
                dravik::build_sums(sums, base, named, groups, part.data(), xs.data(), ys.data(), ws.data(), xs.size());
            }
            const dravik::GroupTopology<Base, u32, i64, dravik::SubtreeSums<Base, u32, i64, u32>> topo{
                base, groups, from_sums ? &sums : nullptr, named};
            // Started once on the coarsest contraction, then carried down through every split
            // without restarting.
            dravik::MoveEngine<std::remove_const_t<decltype(topo)>, u32> carried;
            {
                dravik::PodArray<u32> rep;
                const auto coarsest = dravik::contract_groups(base, groups, static_cast<const u32*>(nullptr), rep,
                                                              dravik::CoarsenTuning{});
                dravik::start_engine_coarse(carried, topo, part.data(), nparts, coarsest.view(), rep.data());
            }
            const std::string how = std::string(from_sums ? "from sums" : "walking") + ", " + storage_name(storage);
            // One level: its refinement passes, pass by pass, against a fresh
            // engine's.
            auto refine_level = [&](u64 level) {
                std::vector<u32> fresh_part;
                dravik::MoveEngine<Fresh, u32> fresh;
                fresh_engine(fresh_part, fresh);
                for (u64 pass = 0; pass < passes; ++pass) {
                    dravik::refine_passes(carried, 1);
                    dravik::refine_passes(fresh, 1);
                    ASSERT_EQ(carried.moved_list, fresh.moved_list)
                        << "splits " << how << ", seed " << seed << ", level " << level << ", pass " << pass;
                    ASSERT_EQ(part, fresh_part)
                        << "splits " << how << ", seed " << seed << ", level " << level << ", pass " << pass;
                }
            };
            // The coarsest level is numbered level_ends.size(), one above the last real level.
            refine_level(level_ends.size());
            if (HasFatalFailure()) return;
            // Levels are undone last to first and, within each, merges last to first, so each
            // split reverses the latest merge still in place.
            for (u64 l = level_ends.size(); l-- > 0;) {
                const u64 first = l == 0 ? 0 : level_ends[l - 1];
                for (u64 i = level_ends[l]; i-- > first;) {
                    const u64 x = xs[i], y = ys[i];
                    dravik::split_groups(groups, x, y);
                    if (from_sums) {
                        dravik::split_sums(sums, x, y, ws[i]);
                        // y's row in sums.other may be absent; then a null pointer and count 0 are
                        // passed, along with y's out sum as a signed weight and the merge's logged
                        // weight.
                        const u64 count = sums.other.count(y);
                        dravik::split_from_sums(carried, x, y, count != 0 ? sums.other.slots(y) : nullptr, count,
                                                static_cast<i64>(sums.out[y]), ws[i]);
                    } else {
                        dravik::split_walking(carried, x, y);
                    }
                    // The carried tables are those a fresh engine makes.
                    std::vector<u32> fresh_part;
                    dravik::MoveEngine<Fresh, u32> fresh;
                    fresh_engine(fresh_part, fresh);
                    // Only live vertices that a fresh engine gives a table are compared; each must
                    // have a carried table with the same connection to every part.
                    for (u64 v = 0; v < g.n; ++v) {
                        if (!dravik::alive(groups, v) || !dravik::has_table(fresh.tables, v)) continue;
                        ASSERT_TRUE(dravik::has_table(carried.tables, v))
                            << "splits " << how << ", seed " << seed << ": no table for " << v << " after the split of "
                            << y << " off " << x;
                        for (u64 k = 0; k < nparts; ++k) {
                            ASSERT_EQ(dravik::connection(carried.tables, v, k), dravik::connection(fresh.tables, v, k))
                                << "splits " << how << ", seed " << seed << ": vertex " << v << ", part " << k
                                << " after the split of " << y << " off " << x;
                        }
                    }
                }
                // Refined only after all of the level's splits, against a fresh engine built from
                // the groups as they now stand.
                refine_level(l);
                if (HasFatalFailure()) return;
            }
        }
    }
    }
}

}  // namespace
