// k-way FM refinement by localized searches.
//
// A round starts a search from every vertex on the boundary (in a fixed
// pseudo-random order) that has not moved in the round. A search keeps its
// candidates in a heap by the gain of their best move (moves.h, read from
// a table of the candidate's connections that every move updates), moves
// the best one even at a loss, locks it for the round and brings its
// unlocked neighbours in or updates them, until the heap is empty or the
// last `patience` moves brought no improvement; then it takes back every
// move after the best prefix, whose vertices are free again for the
// round's later searches. Moves only go to parts with room, so a partition
// within its limits stays within them.
#pragma once

#include "balanced/parts.h"

namespace dravik::balanced {

struct FmSettings {
    int rounds = 3;      // rounds at most
    u32 patience = 16;   // moves without improvement before a search ends
    // A round that gains less than this share of the cut
    // (1 / min_improvement) ends the refinement.
    i64 min_improvement = 300;
    // Vertices with more entries than this take no part in the searches:
    // every move next to one would cost a walk over its entries, and on
    // social graphs the hubs border nearly every move.
    u64 max_degree = 64;
    // A round starts no more searches once its searches have walked this
    // many times the graph's entries: on social graphs most searches find
    // nothing and would cost many sweeps, on meshes the budget is rarely
    // reached.
    u64 budget = 1;
    // ... but at least this many units: on a small graph a few
    // milliseconds more buy searches that pay.
    u64 min_budget = 200000;
    u64 seed = 0;
};

// Returns the cut's decrease.
i64 fm_refine(const WorkGraph& g, Parts& p, const FmSettings& s);

}  // namespace dravik::balanced
