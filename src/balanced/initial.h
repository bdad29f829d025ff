// The initial partition: recursive bisection. A block that must become k
// parts is split in two, into sides that will become ceil(k / 2) and
// floor(k / 2) parts, with limits in that ratio; each side with more than
// one part to make is split again as a graph of its own.
//
// Each split gets a share of the slack that is left: with r the block's
// room (k times the final limit, over its weight) and d the splits still
// to come (ceil(log2 k)), a side may exceed its exact share by a factor of
// r^(1/d), so that the slack the splits use up multiplies out to what the
// final parts may have. A block that came out heavy (r below 1) is split
// exactly.
#pragma once

#include "balanced/settings.h"
#include "balanced/work_graph.h"

namespace dravik::balanced {

// Parts first .. first + k - 1 into out[u] for every vertex u of g.
// `multilevel`: big blocks are split by multilevel bisection.
void recursive_bisection(const WorkGraph& g, u32 k, u32 first, i64 final_limit, bool multilevel,
                         const Settings& s, u64 seed, PodArray<u32>& out);

// The limits of one split of a block of weight `weight` into sides that
// become k0 and k1 parts.
void split_limits(i64 weight, u32 k0, u32 k1, i64 final_limit, i64& limit0, i64& limit1);

}  // namespace dravik::balanced
