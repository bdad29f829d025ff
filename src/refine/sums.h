// What a split needs to know of the group it splits off, kept for every group
// of the merge forest at once, so that undoing a merge costs the parts the
// absorbed group touches instead of a walk over its members' entries.
//
// For every vertex b of the base graph, taken as the root of its subtree in
// the merge forest (the group b represented when it was absorbed, or still
// represents): the weight and the number of entries that leave the subtree
// towards each other part than b's own, and the weight of all entries that
// leave the subtree. The first changes only when a group moves; the second
// never changes.
#pragma once

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "cancel.h"
#include "graph/compact.h"

namespace dravik {

struct SumSlot {
    u64 part;
    i64 w;
    i64 count;
};

// A sparse row of (part, weight, count) per vertex; rows grow on demand.
class SparseRows {
public:
    static constexpr u32 kNone = std::numeric_limits<u32>::max();

    void reset(u64 n) {
        index_.assign(n, kNone);
        dir_.clear();
        pool_.clear();
    }

    // Adds (w, count) to v's entry for `part`, dropping it when both return
    // to 0.
    void add(u64 v, u64 part, i64 w, i64 count) {
        if (w == 0 && count == 0) return;
        if (index_[v] == kNone) {
            if (dir_.size() >= kNone) throw std::bad_alloc();
            index_[v] = static_cast<u32>(dir_.size());
            dir_.push_back({pool_.size(), 0, 2});
            pool_.resize(pool_.size() + 2);
        }
        Row& r = dir_[index_[v]];
        SumSlot* s = pool_.data() + r.start;
        u32 i = 0;
        while (i < r.count && s[i].part != part) ++i;
        if (i == r.count) {
            if (r.count == r.cap) {
                const u64 at = pool_.size();
                pool_.resize(at + 2 * u64(r.cap));
                std::copy(pool_.data() + r.start, pool_.data() + r.start + r.count, pool_.data() + at);
                r.start = at;
                r.cap *= 2;
                s = pool_.data() + r.start;
            }
            s[r.count++] = {part, w, count};
            return;
        }
        s[i].w += w;
        s[i].count += count;
        if (s[i].w == 0 && s[i].count == 0) s[i] = s[--r.count];
    }

    const SumSlot* row(u64 v, u64* count) const {
        if (index_[v] == kNone) {
            *count = 0;
            return nullptr;
        }
        const Row& r = dir_[index_[v]];
        *count = r.count;
        return pool_.data() + r.start;
    }

private:
    struct Row {
        u64 start;
        u32 count;
        u32 cap;
    };
    PodArray<u32> index_;
    std::vector<Row> dir_;
    PodArray<SumSlot> pool_;
};

// The subtree sums of the merge forest over a base graph whose groups are
// `groups` (grouped levels, groups.h), for the parts in `part` (indexed by
// group representative).
template <class G, class Groups, class I, class W, class P>
class SubtreeSums {
public:
    static constexpr I kRoot = std::numeric_limits<I>::max();

    SubtreeSums(const G& base, const Groups& groups, const P* part) : b_(base), groups_(groups), part_(part) {}

    // Builds every sum for the current groups, whose merges are given in the
    // order they were made (x absorbed y with an entry of weight w between
    // them).
    template <class X, class Y, class Wt>
    void build(const X* xs, const Y* ys, const Wt* ws, u64 merges) {
        const u64 n = b_.n;
        out_.resize(n);
        parent_.assign(n, kRoot);
        other_.reset(n);
        Ticker tick;
        for (u64 v = 0; v < n; ++v) {
            const u64 p = part_of(v);
            i64 total = 0;
            for (u64 e = b_.begin(v), t = b_.end(v); e < t; ++e) {
                const i64 w = static_cast<i64>(b_.ew(e));
                total += w;
                const u64 q = part_of(static_cast<u64>(b_.adjncy[e]));
                if (q != p) other_.add(v, q, w, 1);
            }
            out_[v] = static_cast<W>(total);
            tick(b_.degree(v) + 1);
        }
        for (u64 i = 0; i < merges; ++i) {
            const u64 x = xs[i], y = ys[i];
            parent_[y] = static_cast<I>(x);
            out_[x] += static_cast<W>(out_[y] - 2 * static_cast<i64>(ws[i]));
            u64 count = 0;
            const SumSlot* s = other_.row(y, &count);
            for (u64 j = 0; j < count; ++j) scratch_.push_back(s[j]);
            for (const SumSlot& slot : scratch_) other_.add(x, slot.part, slot.w, slot.count);
            scratch_.clear();
            tick(count + 1);
        }
    }

    // Undoes merge (x, y) of weight w: x's subtree loses y's.
    void unmerge(u64 x, u64 y, i64 w) {
        parent_[y] = kRoot;
        out_[x] -= static_cast<W>(out_[y] - 2 * w);
        u64 count = 0;
        const SumSlot* s = other_.row(y, &count);
        for (u64 j = 0; j < count; ++j) scratch_.push_back(s[j]);
        for (const SumSlot& slot : scratch_) other_.add(x, slot.part, -slot.w, -slot.count);
        scratch_.clear();
    }

    const SumSlot* other(u64 v, u64* count) const { return other_.row(v, count); }
    i64 out(u64 v) const { return out_[v]; }

    // Group u (its members now in part `to`) has just moved from part
    // `from`: the sums of every subtree holding one of its members, or one
    // of their neighbours, follow.
    void moved(u64 u, u64 from, u64 to) {
        groups_.for_each_member(u, [&](u64 m) {
            for (u64 e = b_.begin(m), t = b_.end(m); e < t; ++e) {
                const u64 z = static_cast<u64>(b_.adjncy[e]);
                const u64 g = groups_.group(z);
                if (g == u) continue;
                const i64 w = static_cast<i64>(b_.ew(e));
                const u64 q = part_[g];
                // m's own entry: towards `to` it no longer leaves the part,
                // towards `from` it now does.
                if (q == to) up(m, to, -w, -1);
                if (q == from) up(m, from, w, 1);
                // z's entry towards m: it now reaches `to`, not `from`.
                if (q != from) up(z, from, -w, -1);
                if (q != to) up(z, to, w, 1);
            }
        });
    }

private:
    const G& b_;
    const Groups& groups_;
    const P* part_;
    PodArray<W> out_;
    PodArray<I> parent_;
    SparseRows other_;
    std::vector<SumSlot> scratch_;

    u64 part_of(u64 v) const { return part_[groups_.group(v)]; }

    // Adds to the sums of v's subtree and of every subtree above it.
    void up(u64 v, u64 part, i64 w, i64 count) {
        for (u64 x = v; x != kRoot; x = parent_[x]) other_.add(x, part, w, count);
    }
};

}  // namespace dravik
