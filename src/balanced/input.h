// The input's acceptance test and its copy into the engine's own graph.
//
// The caller's arrays are int64 (the Python layer converts), read once
// each: every value is tested as it is copied, and nothing reads the
// caller's arrays again afterwards, so a caller that changes them from
// another thread during the call gets a result for some mix of old and new
// values, never a read out of bounds.
//
// The test accepts exactly the graphs the companion's `check` accepts
// without a single warning about repeated neighbours, and refuses with a
// short reason whatever else it cannot vouch for: wrong lengths, an xadj
// that does not start at 0, decreases or does not end at len(adjncy), a
// neighbour id out of range, a negative weight, absolute weights adding up
// beyond 2^63 - 1, an edge stored from one end only or with two weights, a
// neighbour listed twice. The caller then asks `check` for the full story;
// only a graph with repeated neighbours can pass it, and comes back
// vouched for, when repeated entries are added up and symmetry is not
// tested (check compares each edge's first entries only).
//
// The copy lists each vertex's neighbours in ascending order, without self
// loops (which never cross a cut) and with repeated entries added up, so
// the cut of any partition of the copy, summed over every entry and halved,
// is the cut of the input.
#pragma once

#include <string>

#include "balanced/work_graph.h"

namespace dravik::balanced {

struct InputArrays {
    u64 n = 0;
    const i64* xadj = nullptr;
    u64 xadj_length = 0;
    const i64* adjncy = nullptr;
    u64 adjncy_length = 0;
    const i64* adjwgt = nullptr;  // null: every entry weighs 1
    u64 adjwgt_length = 0;
    const i64* vwgt = nullptr;    // null: every vertex weighs 1
    u64 vwgt_length = 0;
};

struct Acceptance {
    std::string refusal;  // empty: accepted, and `graph` holds the copy
    WorkGraph graph;
};

// `vouched`: the caller has checked the graph (repeated neighbours are then
// added up and symmetry is not tested). Fails with an internal failure only
// for more than kMaxVertices vertices.
Acceptance accept_input(const InputArrays& in, bool vouched);

}  // namespace dravik::balanced
