// Which ways of building and undoing the hierarchy a call took: counted per
// thread in builds with DRAVIK_TEST_HOOKS, so that the tests and the fuzzer
// can tell that they reach every path (the ways never change a result, so
// nothing else can tell them apart). Compiled away otherwise.
#pragma once

#include "base/types.h"

namespace dravik {

enum class Path : unsigned {
    explicit_level,   // a level built as a graph before the grouped levels
    transient_level,  // a first level whose graph is built again on the way back
    grouped_level,    // a level kept as its merges
    explicit_pass,    // a pass of the grouped levels run as an explicit contraction
    grouped_pass,     // a pass over the candidates of the grouped levels
    mapped_hub,       // a group that keeps its entries in a map
    sorted_hub,       // a group that keeps its entries sorted
    rebase,           // groups contracted into a new current graph
    leaf_merge,       // a merge of a one-entry leaf into its group
    direct_gather,    // a big group's entries added up without the look-up loop
    tallied_list,     // a coarse list whose displaced entries went through a tally
    split_walking,    // a split that walks the smaller side
    split_from_sums,  // a split that reads the subtree sums
    transposed_base,  // grouped levels over a base that is not symmetric, with its transposed entries
    explicit_stopped, // an explicit pass that paired many but shrank the graph too little to be followed by another
    count
};

inline constexpr const char* kPathNames[] = {
    "explicit_level", "transient_level", "grouped_level", "explicit_pass",   "grouped_pass",
    "mapped_hub",     "sorted_hub",      "rebase",        "leaf_merge",      "direct_gather",
    "tallied_list",   "split_walking",   "split_from_sums", "transposed_base", "explicit_stopped",
};

static_assert(sizeof(kPathNames) / sizeof(kPathNames[0]) == static_cast<unsigned>(Path::count));

#ifdef DRAVIK_TEST_HOOKS
inline constexpr bool kTracePaths = true;
#else
inline constexpr bool kTracePaths = false;
#endif

void add_path_count(Path path, u64 times);

inline void count_path(Path path, u64 times = 1) {
    if constexpr (kTracePaths) add_path_count(path, times);
}

// The calling thread's counts since the last take (out has one slot per
// path), which start again from 0.
void take_path_counts(u64* out);

}  // namespace dravik
