// Levels kept as their changes. Once coarsening stalls (few pairs per pass),
// the remaining levels are not built as graphs: every vertex of a level is a
// group of vertices of one explicit base graph B, named by its lowest member
// (its representative, so ids keep their order from level to level), and a
// level is the list of merges that made it. Going back, the merges are undone
// in reverse order. Memory: a few words per vertex of B plus one per merge,
// whatever the number of levels.
#pragma once

#include <limits>

#include "graph/compact.h"

namespace dravik {

template <class I, class W>
class Groups {
public:
    static constexpr I kNone = std::numeric_limits<I>::max();

    // Every vertex of `base` starts as a group of its own.
    template <class G>
    void init(const G& base) {
        const u64 n = base.n;
        group_.resize(n);
        next_.resize(n);
        prev_.resize(n);
        weight_.resize(n);
        entries_.resize(n);
        for (u64 v = 0; v < n; ++v) {
            group_[v] = static_cast<I>(v);
            next_[v] = prev_[v] = static_cast<I>(v);
            weight_[v] = static_cast<W>(base.vw(v));
            entries_[v] = static_cast<I>(base.degree(v));
        }
    }
    void release() {
        group_.release();
        next_.release();
        prev_.release();
        weight_.release();
        entries_.release();
    }

    u64 size() const { return group_.size(); }
    u64 group(u64 b) const { return group_[b]; }
    bool alive(u64 r) const { return group_[r] == r; }
    i64 weight(u64 r) const { return weight_[r]; }
    // Entries of B leaving the members of r, counted with repeats and with
    // those between members: a bound on r's entries at this level.
    u64 entry_bound(u64 r) const { return entries_[r]; }

    // Calls f(b) for every member b of group r. Members form a circular list
    // in which each absorbed group follows the members it joined.
    template <class F>
    void for_each_member(u64 r, F&& f) const {
        u64 b = r;
        do {
            f(b);
            b = next_[b];
        } while (b != r);
    }

    // Group y (y > x, both alive) joins group x.
    void merge(u64 x, u64 y) {
        for_each_member(y, [&](u64 b) { group_[b] = static_cast<I>(x); });
        const I last_x = prev_[x], last_y = prev_[y];
        next_[last_x] = static_cast<I>(y);
        prev_[y] = last_x;
        next_[last_y] = static_cast<I>(x);
        prev_[x] = last_y;
        weight_[x] += weight_[y];
        entries_[x] += entries_[y];
    }

    // Undoes merge(x, y); merges are undone in the reverse order of making.
    void unmerge(u64 x, u64 y) {
        const I last_y = prev_[x], last_x = prev_[y];
        next_[last_x] = static_cast<I>(x);
        prev_[x] = last_x;
        next_[last_y] = static_cast<I>(y);
        prev_[y] = last_y;
        weight_[x] -= weight_[y];
        entries_[x] -= entries_[y];
        for_each_member(y, [&](u64 b) { group_[b] = static_cast<I>(y); });
    }

private:
    PodArray<I> group_;  // representative of each vertex's group
    PodArray<I> next_, prev_;
    PodArray<W> weight_;
    PodArray<I> entries_;
};

// The groups of the current level as a refinement topology: a group's entries
// are its members' entries of B towards other groups (several entries may
// name the same group; their weights add up to the level's merged entry).
template <class G, class I, class W>
struct GroupTopology {
    const G& base;
    const Groups<I, W>& groups;

    u64 size() const { return base.n; }
    bool present(u64 v) const { return groups.alive(v); }
    i64 weight(u64 v) const { return groups.weight(v); }
    u64 entry_bound(u64 v) const { return groups.entry_bound(v); }

    template <class F>
    void for_each_entry(u64 v, F&& f) const {
        groups.for_each_member(v, [&](u64 b) {
            for (u64 e = base.begin(b), t = base.end(b); e < t; ++e) {
                const u64 x = groups.group(static_cast<u64>(base.adjncy[e]));
                if (x != v) f(x, static_cast<i64>(base.ew(e)));
            }
        });
    }
    template <class F>
    void for_each_entry_until(u64 v, F&& f) const {
        bool done = false;
        groups.for_each_member(v, [&](u64 b) {
            for (u64 e = base.begin(b), t = base.end(b); e < t && !done; ++e) {
                const u64 x = groups.group(static_cast<u64>(base.adjncy[e]));
                if (x != v && f(x)) done = true;
            }
        });
    }
    template <class F>
    void for_each_reverse(u64 v, F&& f) const {
        for_each_entry(v, f);
    }
};

}  // namespace dravik
