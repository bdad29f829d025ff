// balanced_partition: the entry of the balanced engine, a multilevel
// partitioner that keeps every part within a weight limit, beside the
// exact pipeline and sharing only base/ and graph/ with it.
//
// Deterministic: no seed, no threads, no state between calls; every
// pseudo-random choice is fixed (random.h), so the same input gives the
// same bits on every call and machine.
#pragma once

#include <string>

#include "balanced/input.h"
#include "base/cancel.h"

namespace dravik::balanced {

struct Outcome {
    std::string refusal;  // not empty: the input failed its acceptance test (input.h) for this reason
    i64 cut = 0;          // the cut of `part`, as the input's entries count it
    PodArray<u32> part;
    i64 heaviest = 0;     // the weight of the heaviest part
};

// Splits the input into `nparts` parts of at most `limit` each where the
// vertex weights allow, else with the largest part as small as the method
// gets it. nparts of 0 or 1: every vertex in part 0; nparts of at least n:
// vertex v in part v (every part holds at most one vertex, the fewest a
// limit of any size can ask for). `cancel` is asked every few milliseconds
// of work.
Outcome balanced_partition(const InputArrays& in, u64 nparts, i64 limit, bool vouched, const Cancellation& cancel);

}  // namespace dravik::balanced
