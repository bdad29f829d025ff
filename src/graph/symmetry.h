// Two properties of the input that choose the fast paths: symmetry (every
// entry stored from both ends with the same weight) and the form of a
// coarse graph's lists (strictly ascending, no self loops).
#pragma once

#include "graph/graph.h"

namespace dravik {

// True when every entry u -> v of weight w is matched by an entry v -> u of
// the same weight (as multisets). Then the entries of a vertex are its
// reverse entries too, and coarse graphs built from g are symmetric as well.
// Expects a graph that passed validate_for_partitioning.
bool is_symmetric(const Graph& g);

// True when every list is strictly ascending and names no vertex itself, as
// a coarse graph's lists are.
bool strictly_ascending_without_loops(const Graph& g);

}  // namespace dravik
