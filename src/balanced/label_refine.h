// Label propagation refinement: a cheap first pass on every level of the
// way back. Each vertex on the boundary, in a fixed pseudo-random order,
// moves to the part of its best move (moves.h) when that gains something,
// or gains nothing but leaves the two parts more even. After the first
// round only vertices next to a move are visited. Moves only go to parts
// with room.
#pragma once

#include "balanced/parts.h"

namespace dravik::balanced {

// Returns the cut's decrease.
i64 label_refine(const WorkGraph& g, Parts& p, int rounds, u64 seed);

}  // namespace dravik::balanced
