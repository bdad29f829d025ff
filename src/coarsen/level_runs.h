// The merge log of the grouped levels, level by level: how many merges
// each level made, as runs of consecutive levels that made the same number
// (a stalled hierarchy has thousands of levels of one merge each, which
// then cost one run, not a word per level).
#pragma once

#include <vector>

#include "base/types.h"

namespace dravik {

struct LevelRuns {
    struct Run {
        u64 merges;  // per level
        u64 levels;
    };
    std::vector<Run> runs;
    u64 total_levels = 0;
};

inline void add_level(LevelRuns& l, u64 merges) {
    if (!l.runs.empty() && l.runs.back().merges == merges) {
        ++l.runs.back().levels;
    } else {
        l.runs.push_back({merges, 1});
    }
    ++l.total_levels;
}

// Calls f(first, last) with the range of merges of every level, last level
// first; `total_merges` is the log's length.
template <class F>
void for_each_level_backward(const LevelRuns& l, u64 total_merges, F&& f) {
    u64 end = total_merges;
    for (auto r = l.runs.rbegin(); r != l.runs.rend(); ++r) {
        for (u64 i = 0; i < r->levels; ++i) {
            f(end - r->merges, end);
            end -= r->merges;
        }
    }
}

}  // namespace dravik
