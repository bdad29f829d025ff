// The move engine behind every refinement call (docs/design.md, argument
// (c)). Its plain form is fm_refine of tests/reference/reference.cpp
// (refine_pass): every step scans every unmoved vertex and makes the move of
// largest positive gain, where
//   * a vertex may move only if some connection to another part is greater
//     than 0 (the boundary test);
//   * it may move only to a part it has a connection other than 0 to, and
//     only if that part's weight plus its own stays within the limit;
//   * the gain is the connection to the target minus the internal weight
//     (the connection to its own part; self loops count there); on a
//     symmetric graph without self loops, the decrease of the cut;
//   * ties go to the lowest vertex id, then the lowest target part;
// a pass ends when no move qualifies or every present vertex has moved once;
// a call ends after a pass without moves or after max_passes. The engine
// makes exactly those moves without scanning: tables (tables.h) are kept for
// the vertices with a neighbour in another part, moves wait in a queue
// (move_queue.h), and a move updates only the tables of the vertices whose
// entries name the mover.
//
// Invariants between two steps (the heavy-check build checks them after
// every move and split, refine/checks.h):
//   T  every present vertex with a neighbour in another part has a table;
//      every table's slots equal its vertex's connections recomputed from
//      the topology's entries and the current parts (entries of weight 0
//      included: a zero connection is not listed, but the neighbour still
//      calls for a table); its head counts the positive connections to other
//      parts exactly and bounds every connection to another part from above;
//   W  part_weight[k] is the weight of the present vertices in part k,
//      present counts them, and limit = max_part_weight(total weight,
//      nparts);
//   M  moved[v] is set exactly for the vertices in moved_list: those moved in
//      the current pass, or, between two calls, in the last pass of the
//      previous one (the next call's first pass clears them);
//   Q  for every unmoved vertex v with a table whose head counts a positive
//      connection, and every part k != part[v] with connection c != 0 and
//      gain g = c - internal(v) > 0: the heap holds (g, v, k), or waiting[k]
//      holds v with its current weight and gain g and v does not fit k.
// Given T, W, M and Q, the first entry popped from the heap that is still
// valid (not moved, a table that passes the boundary test, a target other
// than its own part with a connection other than 0, the gain it was pushed
// with) and fits its target is the scan's choice: every fitting valid move
// is in the heap, and the heap's order is the scan's. A valid entry that
// does not fit is parked in waiting[k], not dropped: it may fit once part k
// gets lighter, and release_waiting, which stops at the first lightest entry
// that does not fit, relies on the weights stored there being current.
// Every change of a gain pushes the move again (duplicates are harmless:
// the stale one fails the validity test).
//
// The state lives on from call to call (refine_passes), which is what lets
// one engine serve many grouped levels that differ by a few split vertices
// (refine/split.h keeps T, W, M and Q through a split): each level then costs
// what changed, not the graph.
#pragma once

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "base/accumulator.h"
#include "base/cancel.h"
#include "base/failure.h"
#include "base/heavy.h"
#include "refine/balance.h"
#include "refine/checks.h"
#include "refine/move_queue.h"
#include "refine/tables.h"

namespace dravik {

template <class Topo, class P>
struct MoveEngine {
    const Topo* topo = nullptr;
    P* part = nullptr;  // one entry per id of the topology; absent ids' entries are ignored
    u64 nparts = 0;
    u64 present = 0;  // vertices present at the current level
    std::vector<i64> part_weight;
    i64 limit = 0;
    ConnectionTables<P> tables;
    StampedAccumulator<P, i64> by_part;  // scratch: weights added up by part
    PodArray<unsigned char> moved;
    std::vector<u64> moved_list;
    MoveQueue<P> queue;
};

namespace refine_detail {

// Builds v's table from its entries and the current parts.
template <class Topo, class P>
void build_table(MoveEngine<Topo, P>& r, u64 v) {
    r.by_part.start();
    r.topo->for_each_entry(v, [&](u64 x, i64 w) { r.by_part.add(r.part[x], w); });
    fill_table(r.tables, v, r.part[v], r.topo->entry_bound(v), r.by_part);
}

template <class Topo, class P>
bool touches_other_part(const MoveEngine<Topo, P>& r, u64 v) {
    const u64 p = r.part[v];
    bool other = false;
    r.topo->for_each_entry_until(v, [&](u64 x) {
        other = r.part[x] != p;
        return other;
    });
    return other;
}

template <class Topo, class P>
void push_candidate(MoveEngine<Topo, P>& r, u64 v, u64 k, i64 c, i64 internal) {
    if (k == r.part[v] || c == 0) return;
    const i64 gain = c - internal;
    if (gain > 0) push_move(r.queue, Move<P>{gain, static_cast<P>(v), static_cast<P>(k)});
}

// Pushes every move of positive gain v has (keeping Q for v).
template <class Topo, class P>
void push_all(MoveEngine<Topo, P>& r, u64 v) {
    if (!has_table(r.tables, v) || r.moved[v]) return;
    TableHead& head = r.tables.rows.row(v).head;
    if (head.positive == 0) return;
    const TableSlot<P>* s = r.tables.rows.slots(v);
    const i64 inner = s[0].conn;
    // No connection to another part beats the internal weight: no move of
    // positive gain.
    if (head.bound <= inner) return;
    i64 top = std::numeric_limits<i64>::min();
    for (u64 i = 1, c = r.tables.rows.row(v).count; i < c; ++i) {
        push_candidate(r, v, s[i].part, s[i].conn, inner);
        top = std::max(top, s[i].conn);
    }
    r.tables.rows.row(v).head.bound = top;
}

template <class Topo, class P>
bool fits(const MoveEngine<Topo, P>& r, u64 v, u64 k) {
    return r.part_weight[k] + r.topo->weight(v) <= r.limit;
}

// Whether a popped move still matches the current state.
template <class Topo, class P>
bool valid(const MoveEngine<Topo, P>& r, const Move<P>& m) {
    const u64 v = m.v;
    if (r.moved[v] || !has_table(r.tables, v) || table_head(r.tables, v).positive == 0 || m.to == r.part[v]) {
        return false;
    }
    const i64 c = connection(r.tables, v, m.to);
    return c != 0 && c - internal_weight(r.tables, v) == m.gain;
}

// The scan's choice, or false when no move qualifies.
template <class Topo, class P>
bool select_move(MoveEngine<Topo, P>& r, Move<P>* best) {
    Move<P> m;
    while (pop_move(r.queue, &m)) {
        if (!valid(r, m)) continue;
        if (fits(r, m.v, m.to)) {
            *best = m;
            return true;
        }
        wait_move(r.queue, m, r.topo->weight(m.v));
    }
    return false;
}

// x's entry of weight w names a vertex that went from part `from` to `to`.
template <class Topo, class P>
void touch(MoveEngine<Topo, P>& r, u64 x, u64 from, u64 to, i64 w) {
    if (w == 0) return;
    const u64 before = table_head(r.tables, x).positive;
    const u64 px = r.part[x];
    add_connection(r.tables, x, from, -w);
    add_connection(r.tables, x, to, w);
    if (r.moved[x] || table_head(r.tables, x).positive == 0) return;
    if (px == from || px == to || before == 0) {
        // The internal weight changed, or x just passed the boundary test:
        // every gain of x may have changed.
        push_all(r, x);
    } else {
        const i64 inner = internal_weight(r.tables, x);
        push_candidate(r, x, from, connection(r.tables, x, from), inner);
        push_candidate(r, x, to, connection(r.tables, x, to), inner);
    }
}

template <class Topo, class P>
void apply_move(MoveEngine<Topo, P>& r, const Move<P>& m) {
    const u64 u = m.v;
    const u64 from = r.part[u];
    const u64 to = m.to;
    // Vertices that had every neighbour in `from` get their table now,
    // before u leaves, so that the updates below apply to all of them.
    r.topo->for_each_transposed(u, [&](u64 x, i64) {
        if (!has_table(r.tables, x)) build_table(r, x);
    });
    const i64 w = r.topo->weight(u);
    r.part_weight[from] -= w;
    r.part_weight[to] += w;
    r.part[u] = static_cast<P>(to);
    own_part_first(r.tables, u, to, from);
    r.moved[u] = 1;
    r.topo->moved(u, from, to);
    r.topo->for_each_transposed(u, [&](u64 x, i64 ew) { touch(r, x, from, to, ew); });
    recount_head(r.tables, u);
    // The part that got lighter may now take waiting moves: the giving part,
    // or the receiving one when the vertex weighs less than zero.
    const u64 lighter = w < 0 ? to : from;
    release_waiting(r.queue, lighter, r.part_weight[lighter], r.limit);
}

// After a move: T around the mover, W and Q.
template <class Topo, class P>
void check_move(const MoveEngine<Topo, P>& r, const Move<P>& m) {
    if constexpr (kHeavyChecks) {
        const std::string step = "the move of " + std::to_string(static_cast<u64>(m.v)) + " to part " +
                                 std::to_string(static_cast<u64>(m.to)) + " (gain " + std::to_string(m.gain) + ")";
        DRAVIK_HEAVY_CHECK(HeavyKind::table, around_cost(r, m.v), after(step, around_mismatch(r, m.v)));
        DRAVIK_HEAVY_CHECK(HeavyKind::part_weights, r.topo->size(), after(step, weights_mismatch(r)));
        DRAVIK_HEAVY_CHECK(HeavyKind::moved, r.topo->size(), after(step, moved_mismatch(r)));
        DRAVIK_HEAVY_CHECK(HeavyKind::queue, r.topo->size() + r.queue.heap.size(), after(step, queue_mismatch(r)));
    }
}

// After the tables are first made: T, W, M and Q all over.
template <class Topo, class P>
void check_everything(const MoveEngine<Topo, P>& r) {
    DRAVIK_HEAVY_CHECK(HeavyKind::all_tables, r.topo->size(), all_tables_mismatch(r));
    DRAVIK_HEAVY_CHECK(HeavyKind::part_weights, r.topo->size(), weights_mismatch(r));
    DRAVIK_HEAVY_CHECK(HeavyKind::moved, r.topo->size(), moved_mismatch(r));
    DRAVIK_HEAVY_CHECK(HeavyKind::queue, r.topo->size() + r.queue.heap.size(), queue_mismatch(r));
}

}  // namespace refine_detail

namespace refine_detail {

// Part weights, the limit, and no tables yet.
template <class Topo, class P>
void start_empty(MoveEngine<Topo, P>& r, const Topo& topo, P* part, u64 nparts) {
    r.topo = &topo;
    r.part = part;
    r.nparts = nparts;
    const u64 size = topo.size();
    try {
        r.part_weight.assign(nparts, 0);
        r.queue.waiting.assign(nparts, {});
        r.by_part.resize(nparts);
    } catch (const std::bad_alloc&) {
        // A table no longer than the id range is refused because memory ran
        // out, which the caller reports as such; a longer one because the
        // part count is absurd.
        if (nparts <= size) throw;
        throw InternalFailure("part count " + std::to_string(nparts) + " is too large for a part weight table");
    } catch (const std::length_error&) {
        throw InternalFailure("part count " + std::to_string(nparts) + " is too large for a part weight table");
    }
    i64 total = 0;
    r.present = 0;
    Ticker tick;
    for (u64 v = 0; v < size; ++v) {
        if (!topo.present(v)) continue;
        const u64 p = part[v];
        if (p >= nparts) fail_index("part weights", p, nparts);
        r.part_weight[p] += topo.weight(v);
        total += topo.weight(v);
        ++r.present;
    }
    tick(r.present);
    r.limit = max_part_weight(total, nparts);
    reset_tables(r.tables, size, nparts);
    r.moved.assign(size, 0);
    r.queue.heap.clear();
    r.moved_list.clear();
}

}  // namespace refine_detail

// Sets up part weights, the limit and the tables of the vertices that touch
// another part. `touching` lists the ids that may do so (all present
// vertices when null); the others must have every neighbour in their own
// part. Every present vertex's part must be below nparts.
template <class Topo, class P, class Ids>
void start_engine(MoveEngine<Topo, P>& r, const Topo& topo, P* part, u64 nparts, const Ids* touching) {
    refine_detail::start_empty(r, topo, part, nparts);
    Ticker tick;
    auto consider = [&](u64 v) {
        tick(topo.entry_bound(v) + 1);
        if (!refine_detail::touches_other_part(r, v)) return;
        refine_detail::build_table(r, v);
        refine_detail::push_all(r, v);
    };
    if (touching == nullptr) {
        for (u64 v = 0; v < topo.size(); ++v) {
            if (topo.present(v)) consider(v);
        }
    } else {
        for (const auto v : *touching) consider(static_cast<u64>(v));
    }
    refine_detail::check_everything(r);
}

// The same on a topology whose current graph is at hand as `coarse` (vertex
// i of it is the topology's vertex ids[i]): tables are made from its lists,
// not from the topology's entries (a grouped level's graph has far fewer
// entries than its groups' members).
template <class Topo, class P, class G, class Id>
void start_engine_coarse(MoveEngine<Topo, P>& r, const Topo& topo, P* part, u64 nparts, const G& coarse,
                          const Id* ids) {
    refine_detail::start_empty(r, topo, part, nparts);
    Ticker tick;
    for (u64 i = 0; i < coarse.n; ++i) {
        const u64 v = ids[i];
        const u64 p = part[v];
        bool other = false;
        for (u64 e = coarse.begin(i), t = coarse.end(i); e < t && !other; ++e) other = part[ids[coarse.adjncy[e]]] != p;
        tick(coarse.degree(i) + 1);
        if (!other) continue;
        r.by_part.start();
        for (u64 e = coarse.begin(i), t = coarse.end(i); e < t; ++e) {
            r.by_part.add(part[ids[coarse.adjncy[e]]], static_cast<i64>(coarse.ew(e)));
        }
        fill_table(r.tables, v, p, topo.entry_bound(v), r.by_part);
        refine_detail::push_all(r, v);
    }
    refine_detail::check_everything(r);
}

// One refinement call of at most max_passes passes.
template <class Topo, class P>
void refine_passes(MoveEngine<Topo, P>& r, u64 max_passes) {
    for (u64 pass = 0; pass < max_passes; ++pass) {
        // Vertices moved in the previous pass (of this call or the one
        // before) may move again.
        for (const u64 v : r.moved_list) r.moved[v] = 0;
        for (const u64 v : r.moved_list) refine_detail::push_all(r, v);
        r.moved_list.clear();
        DRAVIK_HEAVY_CHECK(HeavyKind::moved, r.topo->size(), after("the start of a pass", moved_mismatch(r)));
        Move<P> m{};
        Ticker tick;
        while (r.moved_list.size() < r.present && refine_detail::select_move(r, &m)) {
            // 16: the heap and table work of a move beyond its entries and
            // the entries that name it (walked twice).
            tick(r.topo->entry_bound(m.v) + 2 * r.topo->naming_bound(m.v) + 16);
            refine_detail::apply_move(r, m);
            r.moved_list.push_back(m.v);
            refine_detail::check_move(r, m);
        }
        if (r.moved_list.empty()) break;
    }
    DRAVIK_HEAVY_CHECK(HeavyKind::all_tables, r.topo->size(), all_tables_mismatch(r));
}

}  // namespace dravik
