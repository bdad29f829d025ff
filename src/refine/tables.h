// Connection tables: for a vertex with a neighbour in another part, the
// total weight of its entries into each part. The plain form of refinement
// (refine_pass in tests/reference/reference.cpp) builds such a table afresh
// for every vertex at every step; the move engine (move_engine.h) keeps one per
// vertex with a neighbour in another part and brings it up to date when a
// neighbour moves.
//
// Layout: one sparse row per vertex that has a table (base/sparse_rows.h).
// Slot 0 holds the vertex's own part and its internal weight (the entries
// into its own part); slots 1.. hold the other parts with a connection other
// than 0, in no particular order. The row's head holds:
//   * positive: how many other parts have a connection greater than 0 (the
//     boundary test: only a vertex with one may move);
//   * bound: at least the greatest connection to another part. It may be
//     stale from above (a connection that fell is not searched for), never
//     from below, so a vertex whose bound does not exceed its internal
//     weight has no move of positive gain and is passed over without a scan.
// A row has room for at most nparts slots: a vertex touches each part once.
#pragma once

#include <algorithm>
#include <limits>

#include "base/accumulator.h"
#include "base/sparse_rows.h"

namespace dravik {

template <class P>
struct TableSlot {
    P part;
    i64 conn;
};

struct TableHead {
    u64 positive = 0;
    i64 bound = std::numeric_limits<i64>::min();
};

template <class P>
struct ConnectionTables {
    SparseRows<TableSlot<P>, TableHead> rows;
    u64 nparts = 0;
};

// Most tables touch few parts: room for the own part and up to six others
// to start with, enough for a vertex of a mesh; rows double from there.
constexpr u64 kFirstTableSlots = 7;

template <class P>
void reset_tables(ConnectionTables<P>& t, u64 ids, u64 nparts) {
    t.rows.reset(ids);
    t.nparts = nparts;
}

template <class P>
bool has_table(const ConnectionTables<P>& t, u64 v) {
    return t.rows.has(v);
}

// Gives v a fresh table holding only its own part, with room for as many
// parts as it can touch through `entries` entries, up to the first size.
template <class P>
void open_table(ConnectionTables<P>& t, u64 v, u64 own, u64 entries) {
    t.rows.open(v, std::min<u64>({entries, t.nparts - 1, kFirstTableSlots - 1}) + 1);
    t.rows.append(v, {static_cast<P>(own), 0});
}

template <class P>
i64 internal_weight(const ConnectionTables<P>& t, u64 v) {
    return t.rows.slots(v)[0].conn;
}

template <class P>
const TableHead& table_head(const ConnectionTables<P>& t, u64 v) {
    return t.rows.row(v).head;
}

// v's connection to part k (its internal weight when k is its own part).
template <class P>
i64 connection(const ConnectionTables<P>& t, u64 v, u64 k) {
    const TableSlot<P>* s = t.rows.slots(v);
    if (k == s[0].part) return s[0].conn;
    for (u64 i = 1, c = t.rows.row(v).count; i < c; ++i) {
        if (s[i].part == k) return s[i].conn;
    }
    return 0;
}

// Adds w to v's connection towards part k.
template <class P>
void add_connection(ConnectionTables<P>& t, u64 v, u64 k, i64 w) {
    if (w == 0) return;
    TableSlot<P>* s = t.rows.slots(v);
    if (k == s[0].part) {
        s[0].conn += w;
        return;
    }
    const u32 count = t.rows.row(v).count;
    u32 i = 1;
    while (i < count && s[i].part != k) ++i;
    const i64 before = i < count ? s[i].conn : 0;
    const i64 after = before + w;
    if (i == count) {
        t.rows.append(v, {static_cast<P>(k), after}, t.nparts);
    } else if (after == 0) {
        t.rows.remove(v, i);
    } else {
        s[i].conn = after;
    }
    TableHead& head = t.rows.row(v).head;
    head.positive = head.positive + static_cast<u64>(after > 0) - static_cast<u64>(before > 0);
    if (after > head.bound) head.bound = after;
}

// Recounts the head from the slots: the positive connections and their
// greatest value as the bound.
template <class P>
void recount_head(ConnectionTables<P>& t, u64 v) {
    const TableSlot<P>* s = t.rows.slots(v);
    u64 positive = 0;
    i64 top = std::numeric_limits<i64>::min();
    for (u64 i = 1, c = t.rows.row(v).count; i < c; ++i) {
        positive += s[i].conn > 0;
        top = std::max(top, s[i].conn);
    }
    t.rows.row(v).head = {positive, top};
}

// After v moved from part `before` to part `now`: `now`'s slot becomes slot
// 0, and what was v's internal weight becomes its connection to `before`.
// The head is left for the caller to recount.
template <class P>
void own_part_first(ConnectionTables<P>& t, u64 v, u64 now, u64 before) {
    TableSlot<P>* s = t.rows.slots(v);
    const u32 count = t.rows.row(v).count;
    u32 i = 1;
    while (i < count && s[i].part != now) ++i;
    const TableSlot<P> old = s[0];
    if (i < count) {
        s[0] = s[i];
        if (old.conn != 0) {
            s[i] = {static_cast<P>(before), old.conn};
        } else {
            t.rows.remove(v, i);
        }
    } else {
        s[0] = {static_cast<P>(now), 0};
        if (old.conn != 0) t.rows.append(v, {static_cast<P>(before), old.conn}, t.nparts);
    }
}

// Sets v's table (making it if v has none) from the weights added up by part
// in `by_part` (a round of the accumulator): own part first, then the others
// with a connection other than 0, in the order first touched.
template <class P>
void fill_table(ConnectionTables<P>& t, u64 v, u64 own, u64 entries, const StampedAccumulator<P, i64>& by_part) {
    if (!has_table(t, v)) {
        open_table(t, v, own, entries);
    } else {
        t.rows.row(v).count = 1;
    }
    t.rows.slots(v)[0] = {static_cast<P>(own), by_part.touched(own) ? by_part.value(own) : 0};
    for (const P k : by_part.keys()) {
        const i64 c = by_part.value(k);
        if (k != own && c != 0) t.rows.append(v, {k, c}, t.nparts);
    }
    recount_head(t, v);
}

}  // namespace dravik
