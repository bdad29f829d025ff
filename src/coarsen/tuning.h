// Thresholds that choose between equivalent ways of building the hierarchy
// and of splitting groups on the way back: explicit or grouped levels,
// gathered or kept entries, how to sort a coarse list, when to contract the
// groups, how a split learns its connections. Results never depend on them,
// only the time and memory a call takes. A call takes them as a value (the
// module passes the defaults); the tests pass others to send small graphs
// down every path (ways() in tests/cpp/test_differential.cpp, TUNINGS in
// tests/python/fuzz_dravik.py, which names the fields as kTuningFields does).
#pragma once

#include <cstdint>

namespace dravik {

struct CoarsenTuning {
    // A pass that makes fewer than n / stall_share pairs starts the grouped
    // levels (0: every pass does, as soon as the graph allows). At 4, a
    // level that keeps more than 3/4 of the vertices costs a whole graph for
    // little shrinking.
    std::uint64_t stall_share = 4;
    // Within the grouped levels, a pass that makes at least n / big_share
    // pairs still runs as an explicit contraction (0: none does). Below a
    // 1024th a grouped pass is cheaper than copying the graph.
    std::uint64_t big_share = 1024;
    // ... and at least this many: on a small current graph a few pairs are
    // a 1024th, and contracting the whole graph for them costs more than a
    // grouped pass, which on such a tail (a heavy vertex taking one leaf per
    // pass) visits a handful of candidates.
    std::uint64_t big_pairs = 64;
    // ... and only while each explicit pass shrinks the graph (its vertices
    // and entries) by at least 1 / explicit_shrink_share (0: by anything):
    // one that shrinks it by less copies the whole graph for a sliver of it
    // (many stars, each centre taking one leaf a pass), where the grouped
    // passes that follow take a few steps each.
    std::uint64_t explicit_shrink_share = 64;
    // Groups whose members have more entries than this (on a graph that is
    // not symmetric, their entries and the entries that name them) keep
    // their merged entries (they become hubs) instead of gathering them at
    // every turn: past a few hundred, gathering again costs more than
    // keeping them.
    std::uint64_t hub_entries = 256;
    // A hub made with at least this many entries keeps them sorted by weight
    // (cheap while few of them change: the centre of a huge star); others
    // keep them in a map.
    std::uint64_t sorted_hub_entries = std::uint64_t(1) << 16;
    // A group with more entries than this is gathered by adding straight
    // into the accumulator; smaller ones first look up all their
    // neighbours' groups in a tight loop (grouped_pass.h, gather), whose
    // buffer then stays within the first-level cache (4096 pairs of 32-bit
    // values).
    std::uint64_t direct_gather_entries = 4096;
    // The displaced entries of a coarse list (those out of its ascending
    // run) are added up in a tally and read back in order when there are
    // more of them than this (coarse_lists.h), and sorted by comparisons
    // otherwise: past a few dozen shuffled entries, the comparisons'
    // mispredicted branches cost more than the tally's walk.
    std::uint64_t tally_entries = 32;
    // An input with at least this many entries has a transient first level
    // (transient_level.h): its graph is built again on the way back instead
    // of kept on the way down, one more contraction of the input for about
    // 5 bytes an entry less at the call's peak. From 2^27 entries up, a
    // level's graph takes a GiB and more.
    std::uint64_t transient_entries = std::uint64_t(1) << 27;
    // A grouped pass that walks more than entries / rebase_share of the
    // current graph's entries has the groups contracted into a new current
    // graph (0: never): by then the next passes would cost more than the
    // contraction.
    std::uint64_t rebase_share = 2;
    // Going back through the grouped levels, a split learns the absorbed
    // group's connections from sums kept for the whole merge forest when
    // walking the absorbed groups would cost more than this many times the
    // base's entries (0: always from the sums).
    std::uint64_t sums_walk_factor = 2;
};

// The fields by name, for whoever sets them from outside the core (the test
// hooks of the module, and through them the fuzzer).
struct TuningField {
    const char* name;
    std::uint64_t CoarsenTuning::*field;
};
inline constexpr TuningField kTuningFields[] = {
    {"stall_share", &CoarsenTuning::stall_share},
    {"big_share", &CoarsenTuning::big_share},
    {"big_pairs", &CoarsenTuning::big_pairs},
    {"explicit_shrink_share", &CoarsenTuning::explicit_shrink_share},
    {"hub_entries", &CoarsenTuning::hub_entries},
    {"sorted_hub_entries", &CoarsenTuning::sorted_hub_entries},
    {"direct_gather_entries", &CoarsenTuning::direct_gather_entries},
    {"tally_entries", &CoarsenTuning::tally_entries},
    {"transient_entries", &CoarsenTuning::transient_entries},
    {"rebase_share", &CoarsenTuning::rebase_share},
    {"sums_walk_factor", &CoarsenTuning::sums_walk_factor},
};

}  // namespace dravik
