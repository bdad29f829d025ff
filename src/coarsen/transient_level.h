// A transient level: the first level of a large input, whose graph is not
// kept on the way down. Its plain form is the first two steps of the
// coarsening loop (coarsen_once in tests/reference/reference.cpp, twice):
// contract the input by the first matching, match that graph, contract it
// by the second matching. Here the first level's graph is never built on
// the way down:
//
//   * its matching is made from its lists as the contraction makes them
//     (for_each_coarse_list, contraction.h), each read once by the matching
//     sweep and dropped: the same lists in the same order, so the same
//     pairs as match() on the built graph (matching.h) makes;
//   * the second level is contracted straight from the input by both
//     matchings at once: a coarse entry's weight is the sum of the input's
//     entries between the members of two second-level vertices, whichever
//     way they are added up (contraction is a sum over the finer level's
//     entries, and the first level's entries are themselves sums of the
//     input's), and the ids are those of the second matching, so its lists
//     are those of contracting the first level;
//   * the way back (kway/uncoarsen.h) builds the first level's graph again
//     from the input and the first level's map when it gets there, after
//     the second level's graph is gone.
//
// So the way down holds the input, the first level's map and the second
// level's graph instead of both graphs, which on a grid is about 5 bytes
// an input entry less; the price is one more contraction of the input.
#pragma once

#include <algorithm>
#include <string>

#include "base/cancel.h"
#include "base/heavy.h"
#include "base/pod_array.h"
#include "base/trace.h"
#include "coarsen/checks.h"
#include "coarsen/coarse_lists.h"
#include "coarsen/contraction.h"
#include "coarsen/matching.h"
#include "graph/view.h"

namespace dravik {

// The heavy check of match_transient: the matching of the first level's
// graph, built and matched as the plain loop does, against `m`.
template <class I, class W, class G>
std::string transient_matching_mismatch(const G& g, const Matching<I>& first, const Matching<I>& m,
                                        const CoarsenTuning& tuning) {
    const CompactGraph<I, W> level = contract_matching<I, W>(g, first, tuning);
    Matching<I> plain;
    PodArray<unsigned char> flags;
    match(level.view(), plain, flags, false);
    if (plain.coarse_n != m.coarse_n) {
        return "the transient level's matching makes " + show(m.coarse_n) + " vertices, the built level's " +
               show(plain.coarse_n);
    }
    for (u64 v = 0; v < level.n; ++v) {
        if (plain.cmap[v] != m.cmap[v]) {
            return "vertex " + show(v) + " of the transient level goes to " + show(static_cast<u64>(m.cmap[v])) +
                   ", on the built level to " + show(static_cast<u64>(plain.cmap[v]));
        }
    }
    for (u64 i = 0; i < 2 * m.coarse_n; ++i) {
        if (plain.members[i] != m.members[i]) {
            return "coarse vertex " + show(i / 2) + " of the transient level has other members than on the built level";
        }
    }
    return {};
}

// The matching of the graph that contracting g by `first` gives (its
// vertices are first's coarse vertices), without building that graph:
// match() of matching.h on its lists, which are weighted, strictly
// ascending and free of self loops, so each vertex takes its heaviest
// unmatched neighbour, the lowest one on ties, weight at least 0.
template <class I, class W, class G>
void match_transient(const G& g, const Matching<I>& first, Matching<I>& m, PodArray<unsigned char>& matched_flags,
                     const CoarsenTuning& tuning) {
    const u64 n = first.coarse_n;
    matched_flags.assign(n, 0);
    m.cmap.resize(n);
    m.members.resize(2 * n);
    struct Chooser {
        unsigned char* matched;
        I* cmap;
        I* members;
        u64 next = 0;
        i64 best = -1;
        u64 partner = ~u64(0);
        bool wants(u64 u) const { return !matched[u]; }
        void put(I v, W w) {
            if (!matched[v] && static_cast<i64>(w) > best) {
                best = w;
                partner = v;
            }
        }
        void done(u64 u, W) {
            matched[u] = 1;
            cmap[u] = static_cast<I>(next);
            members[2 * next] = static_cast<I>(u);
            members[2 * next + 1] = Matching<I>::kNone;
            if (partner != ~u64(0)) {
                matched[partner] = 1;
                cmap[partner] = static_cast<I>(next);
                members[2 * next + 1] = static_cast<I>(partner);
            }
            ++next;
            best = -1;
            partner = ~u64(0);
        }
    } chooser{matched_flags.data(), m.cmap.data(), m.members.data()};
    for_each_coarse_list<I, W>(g, whole_range(first), tuning, chooser);
    m.coarse_n = chooser.next;
    m.members.resize(2 * chooser.next);
    DRAVIK_HEAVY_CHECK(HeavyKind::pass, g.entries() + g.n, (transient_matching_mismatch<I, W>(g, first, m, tuning)));
}

namespace transient_detail {

// A coarse graph of `cn` vertices with room for `entries` entries
// (untouched pages of the tail cost nothing), and the writer that fills it.
template <class I, class W>
CompactGraph<I, W> with_room(u64 cn, u64 entries) {
    CompactGraph<I, W> c;
    c.n = cn;
    c.xadj.resize(cn + 1);
    c.vwgt.resize(cn);
    c.adjncy.resize(entries);
    c.adjwgt.resize(entries);
    c.xadj[0] = 0;
    return c;
}

template <class I, class W>
ListWriter<I, W> writer_of(CompactGraph<I, W>& c) {
    return {c.adjncy.data(), c.adjwgt.data(), c.xadj.data(), c.vwgt.data()};
}

// The entry arrays cut down to the `used` entries written.
template <class I, class W>
void trim(CompactGraph<I, W>& c, u64 used) {
    c.adjncy.resize(used);
    c.adjwgt.resize(used);
    c.adjncy.shrink_to_fit();
    c.adjwgt.shrink_to_fit();
}

}  // namespace transient_detail

// The graph of contracting g by `first` and then by `second` (a matching of
// the first's coarse vertices), straight from g.
template <class I, class W, class G>
CompactGraph<I, W> contract_twice(const G& g, const Matching<I>& first, const Matching<I>& second,
                                  const CoarsenTuning& tuning) {
    using Entry = CoarseEntry<I, W>;
    constexpr I kNone = Matching<I>::kNone;
    const u64 cn = second.coarse_n;
    CompactGraph<I, W> c = transient_detail::with_room<I, W>(cn, g.entries());
    ListWriter<I, W> writer = transient_detail::writer_of(c);
    const I* cmap1 = first.cmap.data();
    const I* cmap2 = second.cmap.data();
    SortBuffer<I, W> sort_buffer;
    sort_buffer.keys = cn;
    sort_buffer.tally_entries = tuning.tally_entries;
    PodArray<Entry> list;
    Ticker tick;
    for (u64 cu = 0; cu < cn; ++cu) {
        list.clear();
        W weight = 0;
        for (u64 i = 0; i < 2; ++i) {
            const I mid = second.members[2 * cu + i];
            if (mid == kNone) continue;
            for (u64 j = 0; j < 2; ++j) {
                const I u = first.members[2 * static_cast<u64>(mid) + j];
                if (u == kNone) continue;
                weight += static_cast<W>(g.vw(u));
                for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
                    const I cv = cmap2[cmap1[g.adjncy[e]]];
                    if (cv != static_cast<I>(cu)) list.push_back({cv, static_cast<W>(g.ew(e))});
                }
            }
        }
        tick(list.size() + 1);
        const std::size_t count = sort_and_sum(list.data(), list.size(), sort_buffer);
        for (std::size_t i = 0; i < count; ++i) writer.put(list[i].cv, list[i].w);
        writer.done(cu, weight);
    }
    transient_detail::trim(c, writer.pos);
    DRAVIK_HEAVY_CHECK(HeavyKind::contraction, g.entries() + g.n, contraction_mismatch(g, c, [&](u64 v) {
                           return static_cast<u64>(cmap2[cmap1[v]]);
                       }));
    return c;
}

// The graph of a transient level (its map `cmap` over g, onto `coarse_n`
// vertices numbered by their lowest member, as match() numbers them), built
// again on the way back. Its members (the first vertex that maps to a
// coarse vertex, then the second) are found by a sweep of the map for a
// quarter of the coarse vertices at a time: a pair of ids per coarse vertex
// of a quarter, instead of all of them, beside the graph being built (on
// a grid a whole matching's members are an input entry's byte).
template <class I, class W, class G>
CompactGraph<I, W> rebuild_transient(const G& g, const PodArray<I>& cmap, u64 coarse_n, const CoarsenTuning& tuning) {
    constexpr I kNone = Matching<I>::kNone;
    constexpr u64 kWindows = 4;
    CompactGraph<I, W> c = transient_detail::with_room<I, W>(coarse_n, g.entries());
    ListWriter<I, W> writer = transient_detail::writer_of(c);
    const u64 window = (coarse_n + kWindows - 1) / kWindows;
    PodArray<I> members;
    Ticker tick;
    for (u64 first = 0; first < coarse_n; first += window) {
        const u64 end = std::min(coarse_n, first + window);
        members.assign(2 * (end - first), kNone);
        for (u64 v = 0; v < cmap.size(); ++v) {
            const u64 cv = cmap[v];
            if (cv < first || cv >= end) continue;
            I* pair = members.data() + 2 * (cv - first);
            pair[*pair == kNone ? 0 : 1] = static_cast<I>(v);
        }
        tick(cmap.size());
        for_each_coarse_list<I, W>(g, CoarseRange<I>{cmap.data(), coarse_n, members.data(), first, end}, tuning,
                                   writer);
    }
    members.release();
    transient_detail::trim(c, writer.pos);
    DRAVIK_HEAVY_CHECK(HeavyKind::contraction, g.entries() + g.n,
                       contraction_mismatch(g, c, [&](u64 v) { return static_cast<u64>(cmap[v]); }));
    return c;
}

}  // namespace dravik
