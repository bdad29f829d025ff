// Subtree sums of the merge forest: what a split needs to know of the group
// it splits off, kept for every group of the merge forest at once, so that
// undoing a merge costs the parts the absorbed group touches instead of a
// walk over its members' entries (refine/split.h, split_from_sums). The
// way back uses them only for hierarchies that absorb big groups again and
// again (hubs taking hubs), where walking would cost more.
//
// For every base vertex b, taken as the root of its subtree in the merge
// forest (the group b represented when it was absorbed, or still
// represents), with parts read from `part` (indexed by representative):
//   * other: for each part q other than b's own, the weight and the number
//     of entries that leave the subtree towards a vertex in part q (zero
//     rows dropped);
//   * out: the weight of all entries that leave the subtree.
// `out` never changes once built; `other` follows every move (sums_moved),
// which reaches the entries that name the mover's members through their
// transposed entries (`transposed`, the base's; on a symmetric base, null,
// they are the members' own).
#pragma once

#include <limits>
#include <vector>

#include "base/cancel.h"
#include "base/sparse_rows.h"
#include "coarsen/groups.h"
#include "graph/view.h"

namespace dravik {

struct SumSlot {
    u64 part;
    i64 w;
    i64 count;
};

// Adds (w, count) to v's slot for `part`, dropping the slot when both return
// to 0. A row starts with room for two parts (most subtrees touch one or
// two) and doubles when full.
inline void add_sum(SparseRows<SumSlot>& rows, u64 v, u64 part, i64 w, i64 count) {
    if (w == 0 && count == 0) return;
    if (!rows.has(v)) rows.open(v, 2);
    SumSlot* s = rows.slots(v);
    const u32 used = rows.row(v).count;
    u32 i = 0;
    while (i < used && s[i].part != part) ++i;
    if (i == used) {
        rows.append(v, {part, w, count});
        return;
    }
    s[i].w += w;
    s[i].count += count;
    if (s[i].w == 0 && s[i].count == 0) rows.remove(v, i);
}

template <class G, class I, class W, class P>
struct SubtreeSums {
    static constexpr I kRoot = std::numeric_limits<I>::max();
    const G* base = nullptr;
    const G* transposed = nullptr;
    const Groups<I, W>* groups = nullptr;
    const P* part = nullptr;
    PodArray<W> out;
    PodArray<I> parent;  // the group that absorbed each subtree's root, or kRoot
    SparseRows<SumSlot> other;
    std::vector<SumSlot> scratch;
};

template <class G, class I, class W, class P>
u64 part_of(const SubtreeSums<G, I, W, P>& s, u64 v) {
    return s.part[s.groups->group[v]];
}

// Adds to the sums of v's subtree and of every subtree above it.
template <class G, class I, class W, class P>
void add_up(SubtreeSums<G, I, W, P>& s, u64 v, u64 part, i64 w, i64 count) {
    for (u64 x = v; x != SubtreeSums<G, I, W, P>::kRoot; x = s.parent[x]) add_sum(s.other, x, part, w, count);
}

// Every sum for the current groups, whose merges are given in the order they
// were made (x absorbed y; the entries between them weighed `between` both
// ways).
template <class G, class I, class W, class P, class X, class Y, class Wt>
void build_sums(SubtreeSums<G, I, W, P>& s, const G& base, const G* transposed, const Groups<I, W>& groups,
                const P* part, const X* xs, const Y* ys, const Wt* between, u64 merges) {
    s.base = &base;
    s.transposed = transposed;
    s.groups = &groups;
    s.part = part;
    const u64 n = base.n;
    s.out.resize(n);
    s.parent.assign(n, SubtreeSums<G, I, W, P>::kRoot);
    s.other.reset(n);
    Ticker tick;
    for (u64 v = 0; v < n; ++v) {
        const u64 p = part_of(s, v);
        i64 total = 0;
        for (u64 e = base.begin(v), t = base.end(v); e < t; ++e) {
            const i64 w = static_cast<i64>(base.ew(e));
            total += w;
            const u64 q = part_of(s, static_cast<u64>(base.adjncy[e]));
            if (q != p) add_sum(s.other, v, q, w, 1);
        }
        s.out[v] = static_cast<W>(total);
        tick(base.degree(v) + 1);
    }
    for (u64 i = 0; i < merges; ++i) {
        const u64 x = xs[i], y = ys[i];
        s.parent[y] = static_cast<I>(x);
        s.out[x] += static_cast<W>(s.out[y] - static_cast<i64>(between[i]));
        const u64 count = s.other.count(y);
        const SumSlot* row = count != 0 ? s.other.slots(y) : nullptr;
        s.scratch.assign(row, row + count);
        for (const SumSlot& slot : s.scratch) add_sum(s.other, x, slot.part, slot.w, slot.count);
        tick(count + 1);
    }
}

// Undoes merge (x, y), whose entries between the two weighed `between`
// both ways: x's subtree loses y's.
template <class G, class I, class W, class P>
void split_sums(SubtreeSums<G, I, W, P>& s, u64 x, u64 y, i64 between) {
    s.parent[y] = SubtreeSums<G, I, W, P>::kRoot;
    s.out[x] -= static_cast<W>(s.out[y] - between);
    const u64 count = s.other.count(y);
    const SumSlot* row = count != 0 ? s.other.slots(y) : nullptr;
    s.scratch.assign(row, row + count);
    for (const SumSlot& slot : s.scratch) add_sum(s.other, x, slot.part, -slot.w, -slot.count);
}

// Group u (its members now in part `to`) has just moved from part `from`:
// the sums of every subtree holding one of its members, or one of their
// neighbours, follow.
template <class G, class I, class W, class P>
void sums_moved(SubtreeSums<G, I, W, P>& s, u64 u, u64 from, u64 to) {
    const G& b = *s.base;
    for_each_member(*s.groups, u, [&](u64 m) {
        for (u64 e = b.begin(m), t = b.end(m); e < t; ++e) {
            const u64 z = static_cast<u64>(b.adjncy[e]);
            const u64 g = s.groups->group[z];
            if (g == u) continue;
            const i64 w = static_cast<i64>(b.ew(e));
            const u64 q = s.part[g];
            // m's own entry: towards `to` it no longer leaves the part,
            // towards `from` it now does.
            if (q == to) add_up(s, m, to, -w, -1);
            if (q == from) add_up(s, m, from, w, 1);
            if (s.transposed != nullptr) continue;
            // Its mirror, z's entry towards m: it now reaches `to`, not
            // `from`.
            if (q != from) add_up(s, z, from, -w, -1);
            if (q != to) add_up(s, z, to, w, 1);
        }
        if (s.transposed == nullptr) return;
        const G& t = *s.transposed;
        for (u64 e = t.begin(m), end = t.end(m); e < end; ++e) {
            // z's entry towards m: it now reaches `to`, not `from`.
            const u64 z = static_cast<u64>(t.adjncy[e]);
            const u64 q = s.part[s.groups->group[z]];
            if (s.groups->group[z] == u) continue;
            const i64 w = static_cast<i64>(t.ew(e));
            if (q != from) add_up(s, z, from, -w, -1);
            if (q != to) add_up(s, z, to, w, 1);
        }
    });
}

}  // namespace dravik
