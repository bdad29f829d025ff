// Splits on the way back through the grouped levels (docs/design.md,
// argument (c)). Where the plain form projects the parts onto the next finer
// level's graph and starts a fresh refinement (part_kway in
// tests/reference/reference.cpp), the engine undoes the level's merges one
// by one: the groups have just split group y off group x (split_groups, the
// reverse of the merge), and y joins the level in x's part, unmoved. Part
// weights and the limit stay (x and y are in one part), `present` grows by
// one, and no other vertex's connections change (a neighbour's entries into
// x and y lead into the same part as before). Only x's and y's tables
// change; both get their moves pushed again (an x that moved in the last
// pass gets them when the next pass starts), which keeps T, W and Q of
// move_engine.h.
//
// Two ways to learn y's connections: walking the side with fewer entries
// (split_walking), or reading them from the subtree sums of the merge forest
// (split_from_sums), for hierarchies where the walks would add up to more
// than the base (coarsen/tuning.h, sums_walk_factor). Either also needs the
// entries from the other side into the walked one, which become
// connections to its own part: on a symmetric base the mirrors of the
// walked side's entries into the other; otherwise the walked side's
// transposed entries from the other, or the merge's weight both ways.
#pragma once

#include "base/cancel.h"
#include "refine/move_engine.h"
#include "refine/subtree_sums.h"

namespace dravik {

namespace refine_detail {

// What every split does first: y joins in x's part, unmoved, without a
// table. False when x has no table: then x had every neighbour in its part,
// and so do both halves now.
template <class Topo, class P>
bool begin_split(MoveEngine<Topo, P>& r, u64 x, u64 y) {
    // y was absent since the merge, so it cannot have moved in this pass or
    // the last of the call before (M): its flag is clear already.
    if constexpr (kHeavyChecks) {
        if (r.moved[y]) DRAVIK_HEAVY_FAIL("splitting " + show(y) + " off " + show(x) + ": it comes back flagged as moved");
    }
    r.part[y] = r.part[x];
    r.moved[y] = 0;
    r.tables.rows.drop(y);
    ++r.present;
    return has_table(r.tables, x);
}

// T for both halves, W, M and Q.
template <class Topo, class P>
void check_split(const MoveEngine<Topo, P>& r, const char* how, u64 x, u64 y) {
    if constexpr (kHeavyChecks) {
        const std::string step = std::string(how) + " of " + std::to_string(y) + " off " + std::to_string(x);
        DRAVIK_HEAVY_CHECK(HeavyKind::table, r.topo->entry_bound(x), after(step, table_mismatch(r, x)));
        DRAVIK_HEAVY_CHECK(HeavyKind::table, r.topo->entry_bound(y), after(step, table_mismatch(r, y)));
        DRAVIK_HEAVY_CHECK(HeavyKind::part_weights, r.topo->size(), after(step, weights_mismatch(r)));
        DRAVIK_HEAVY_CHECK(HeavyKind::moved, r.topo->size(), after(step, moved_mismatch(r)));
        DRAVIK_HEAVY_CHECK(HeavyKind::queue, r.topo->size() + r.queue.heap.size(), after(step, queue_mismatch(r)));
    }
}

}  // namespace refine_detail

// y's connections found by walking the side with fewer entries: its table is
// built, the other side's is the joint one minus what the walked side
// contributed.
template <class Topo, class P>
void split_walking(MoveEngine<Topo, P>& r, u64 x, u64 y) {
    if (!refine_detail::begin_split(r, x, y)) return refine_detail::check_split(r, "split_walking", x, y);
    const Topo& topo = *r.topo;
    const auto cost = [&](u64 v) { return topo.entry_bound(v) + (topo.mirrored() ? 0 : topo.naming_bound(v)); };
    u64 small = y, big = x;
    if (cost(x) < cost(y)) {
        small = x;
        big = y;
        r.tables.rows.move(x, y);
    }
    const u64 p = r.part[x];
    i64 between = 0;  // the entries of the walked side into the other
    bool other = false;
    r.by_part.start();
    r.topo->for_each_entry(small, [&](u64 z, i64 w) {
        if (z == big) {
            between += w;
            return;
        }
        const u64 q = r.part[z];
        other = other || q != p;
        r.by_part.add(q, w);
    });
    // The walked side needs a table only if it has a neighbour in another
    // part (even when those connections add up to 0: its members may not).
    if (other) open_table(r.tables, small, p, r.topo->entry_bound(small));
    for (const P q : r.by_part.keys()) {
        const i64 c = r.by_part.value(q);
        if (other) add_connection(r.tables, small, q, c);
        add_connection(r.tables, big, q, -c);
    }
    if (other) add_connection(r.tables, small, p, between);
    // The other side's entries into the walked one.
    i64 back = between;
    if (!topo.mirrored()) {
        back = 0;
        topo.for_each_transposed(small, [&](u64 z, i64 w) {
            if (z == big) back += w;
        });
    }
    add_connection(r.tables, big, p, back);
    refine_detail::push_all(r, x);
    refine_detail::push_all(r, y);
    refine_detail::check_split(r, "split_walking", x, y);
}

// y's connections known from the subtree sums: towards each other part
// (`count` sums of weight and entries), `out` the weight of all its entries,
// `between` the weight of the entries between x and y, both ways.
template <class Topo, class P>
void split_from_sums(MoveEngine<Topo, P>& r, u64 x, u64 y, const SumSlot* other, u64 count, i64 out, i64 between) {
    if (!refine_detail::begin_split(r, x, y)) return refine_detail::check_split(r, "split_from_sums", x, y);
    const u64 p = r.part[x];
    bool touches = false;
    i64 leaving = 0;
    for (u64 i = 0; i < count; ++i) {
        touches = touches || other[i].count != 0;
        leaving += other[i].w;
    }
    // y's entries into its own part, x's included: all of its entries but
    // those into other parts. x keeps the joint connection less y's, and
    // gains the entries between the two (its own into y and y's into it,
    // which inner_y counted).
    const i64 inner_y = out - leaving;
    if (touches) open_table(r.tables, y, p, r.topo->entry_bound(y));
    for (u64 i = 0; i < count; ++i) {
        if (touches) add_connection(r.tables, y, other[i].part, other[i].w);
        add_connection(r.tables, x, other[i].part, -other[i].w);
    }
    if (touches) add_connection(r.tables, y, p, inner_y);
    add_connection(r.tables, x, p, between - inner_y);
    refine_detail::push_all(r, x);
    refine_detail::push_all(r, y);
    refine_detail::check_split(r, "split_from_sums", x, y);
}

}  // namespace dravik
