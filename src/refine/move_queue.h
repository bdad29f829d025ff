// The queue of moves of the move engine. The plain form of refinement
// (refine_pass in tests/reference/reference.cpp) scans every unmoved vertex
// at every step for the best move; the engine instead keeps
//   * `heap`: a max-heap of moves in the scan's order (greatest
//     gain, then lowest vertex, then lowest target part). An entry is
//     pushed whenever a move's gain may have changed; entries are checked
//     against the current state when they reach the top, so stale ones are
//     dropped there;
//   * `waiting[k]`: the moves into part k that reached the top but did not
//     fit under the weight limit, lightest vertex first (then lowest id).
//     They go back to the heap when part k gets lighter.
// move_engine.h states the invariant (Q) that makes the top of the heap the
// scan's choice.
#pragma once

#include <algorithm>
#include <vector>

#include "base/types.h"

namespace dravik {

template <class P>
struct Move {
    i64 gain;
    P v;
    P to;
    // Max-heap order: gain desc, then vertex asc, then target asc.
    bool operator<(const Move& o) const {
        if (gain != o.gain) return gain < o.gain;
        if (v != o.v) return v > o.v;
        return to > o.to;
    }
};

template <class P>
struct Waiting {
    i64 weight;
    P v;
    i64 gain;
    // Min-heap by weight, then vertex.
    bool operator<(const Waiting& o) const {
        if (weight != o.weight) return weight > o.weight;
        return v > o.v;
    }
};

template <class P>
struct MoveQueue {
    std::vector<Move<P>> heap;
    std::vector<std::vector<Waiting<P>>> waiting;
};

template <class P>
void push_move(MoveQueue<P>& q, const Move<P>& m) {
    q.heap.push_back(m);
    std::push_heap(q.heap.begin(), q.heap.end());
}

// Takes the top of the heap into *m; false when it is empty.
template <class P>
bool pop_move(MoveQueue<P>& q, Move<P>* m) {
    if (q.heap.empty()) return false;
    std::pop_heap(q.heap.begin(), q.heap.end());
    *m = q.heap.back();
    q.heap.pop_back();
    return true;
}

// Parks move m, which does not fit part m.to, until that part gets lighter.
template <class P>
void wait_move(MoveQueue<P>& q, const Move<P>& m, i64 weight) {
    std::vector<Waiting<P>>& w = q.waiting[m.to];
    w.push_back({weight, m.v, m.gain});
    std::push_heap(w.begin(), w.end());
}

// Part k now weighs `part_weight`: every waiting move into it that fits
// under `limit` goes back to the heap. Lightest first, so the first that
// does not fit ends the release; that needs the stored weights to be
// current (a vertex whose weight changed, by a split, pushes its moves
// again).
template <class P>
void release_waiting(MoveQueue<P>& q, u64 k, i64 part_weight, i64 limit) {
    std::vector<Waiting<P>>& w = q.waiting[k];
    while (!w.empty() && part_weight + w.front().weight <= limit) {
        push_move(q, Move<P>{w.front().gain, w.front().v, static_cast<P>(k)});
        std::pop_heap(w.begin(), w.end());
        w.pop_back();
    }
}

}  // namespace dravik
