// Contraction of a finished matching into the coarse graph (the contraction
// step of a coarsening pass). Its plain form (coarsen_once in
// tests/reference/reference.cpp) adds up each coarse vertex's entries in a
// map by coarse neighbour and lists them in ascending order; this collects
// them into a buffer, sorts each member's part on its own (coarse_lists.h)
// and merges the two, adding up entries towards the same coarse vertex, or,
// for a long list that is shuffled rather than a few ascending runs, adds
// both parts up in a tally, which reads them back in order (coarse_lists.h).
// Either gives the same lists: every coarse list strictly ascending, entries
// between the same two coarse vertices summed, entries inside a coarse
// vertex dropped.
#pragma once

#include "base/cancel.h"
#include "base/heavy.h"
#include "base/pod_array.h"
#include "coarsen/checks.h"
#include "coarsen/coarse_lists.h"
#include "coarsen/matching.h"
#include "graph/view.h"

namespace dravik {

// Which coarse vertices' lists to make, and their members: the coarse
// vertices first .. end-1 of a matching onto `coarse_n` vertices (whose map
// is `cmap`), `members` holding the two members of each, from first's.
template <class I>
struct CoarseRange {
    const I* cmap;
    u64 coarse_n;
    const I* members;
    u64 first, end;
};

template <class I>
CoarseRange<I> whole_range(const Matching<I>& m) {
    return {m.cmap.data(), m.coarse_n, m.members.data(), 0, m.coarse_n};
}

// The coarse lists of a matching over g, one coarse vertex after the other
// in ascending order, handed to `sink`: sink.wants(cu) says whether cu's
// list is needed (asked when its entries would be collected and again at
// its turn), sink.put(cv, w) takes its entries in ascending order, repeats
// summed, without an entry to cu itself, and sink.done(cu, weight) ends it
// with the sum of its members' weights. The sink of a contraction writes
// the lists down (contract_matching_into); the matching of a transient
// level reads them and keeps nothing (transient_level.h).
template <class I, class W, class G, class Sink>
void for_each_coarse_list(const G& g, const CoarseRange<I>& range, const CoarsenTuning& tuning, Sink& sink) {
    using Entry = CoarseEntry<I, W>;
    const u64 cn = range.end;
    const I* cmap = range.cmap;
    const I* members = range.members - 2 * range.first;  // indexed by coarse vertex
    constexpr I kNone = Matching<I>::kNone;

    // Coarse vertices are processed in chunks of about 16 k entries (a few
    // hundred KiB, which stays in the second-level cache): first a tight
    // loop collects the coarse ids of all their entries (independent loads
    // that the processor can overlap, which matters when neighbours are far
    // apart in memory), then each coarse vertex's slice is sorted and merged.
    constexpr std::size_t kChunk = 1 << 14;
    PodArray<Entry> buf(kChunk);
    SortBuffer<I, W> sort_buffer;
    sort_buffer.keys = range.coarse_n;
    sort_buffer.tally_entries = tuning.tally_entries;
    PodArray<u64> starts;
    // Per coarse vertex of the chunk: 1 when it is a single vertex whose
    // relabelled list is strictly ascending without an entry to itself
    // (no neighbour was absorbed): that list is the coarse list as it
    // stands. Noted while collecting, where the loads are made anyway.
    PodArray<unsigned char> as_is;
    Ticker tick;
    u64 first = range.first;
    while (first < cn) {
        // Collect.
        starts.clear();
        as_is.clear();
        std::size_t filled = 0;
        u64 last = first;
        for (; last < cn; ++last) {
            const I u0 = members[2 * last];
            const I u1 = members[2 * last + 1];
            const u64 need = !sink.wants(last) ? 0 : g.degree(u0) + (u1 != kNone ? g.degree(u1) : 0);
            if (filled + need > buf.size()) {
                if (filled != 0) break;
                buf.resize(need);  // one vertex larger than a chunk
            }
            starts.push_back(filled);
            Entry* out = buf.data() + filled;
            filled += need;
            if (need == 0) {
                as_is.push_back(1);
                continue;
            }
            if (u1 == kNone) {
                const u64 s0 = g.begin(u0), s1 = g.end(u0);
                const I self = static_cast<I>(last);
                I prev = 0;
                bool off = false;
                for (u64 e = s0; e < s1; ++e) {
                    const I cv = cmap[g.adjncy[e]];
                    off |= (cv == self) | ((e != s0) & (cv <= prev));
                    prev = cv;
                    *out++ = {cv, static_cast<W>(g.ew(e))};
                }
                as_is.push_back(off ? 0 : 1);
                continue;
            }
            as_is.push_back(0);
            for (const I u : {u0, u1}) {
                const u64 s0 = g.begin(u), s1 = g.end(u);
                if (g.adjwgt != nullptr) {
                    for (u64 e = s0; e < s1; ++e) *out++ = {cmap[g.adjncy[e]], static_cast<W>(g.adjwgt[e])};
                } else {
                    for (u64 e = s0; e < s1; ++e) *out++ = {cmap[g.adjncy[e]], W(1)};
                }
            }
        }
        starts.push_back(filled);
        tick(filled + (last - first));
        // Merge: each member's part is sorted on its own, then the two are
        // merged, adding up entries towards the same coarse vertex.
        for (u64 cu = first; cu < last; ++cu) {
            if (!sink.wants(cu)) continue;
            const std::size_t s0 = starts[cu - first], s1 = starts[cu - first + 1];
            const I u0 = members[2 * cu];
            const I u1 = members[2 * cu + 1];
            Entry* a = buf.data() + s0;
            W weight = static_cast<W>(g.vw(u0));
            if (u1 != kNone) weight += static_cast<W>(g.vw(u1));
            if (as_is[cu - first]) {
                for (std::size_t i = 0; i < s1 - s0; ++i) sink.put(a[i].cv, a[i].w);
                sink.done(cu, weight);
                continue;
            }
            if (s1 - s0 > kShortList && tally_takes_whole(sort_buffer, s1 - s0, shape_of(a, s1 - s0))) {
                // Both members' entries at once, summed by the tally.
                tally_list(a, s1 - s0, cu, sort_buffer, [&](u64 key, W w) { sink.put(static_cast<I>(key), w); });
                sink.done(cu, weight);
                continue;
            }
            const std::size_t na_raw = g.degree(u0);
            std::size_t na = 0, nb = 0;
            for (std::size_t i = 0; i < na_raw; ++i) {
                if (a[i].cv != static_cast<I>(cu)) a[na++] = a[i];
            }
            Entry* b = buf.data() + s0 + na_raw;
            for (std::size_t i = 0; i < s1 - s0 - na_raw; ++i) {
                if (b[i].cv != static_cast<I>(cu)) b[nb++] = b[i];
            }
            na = sort_by_neighbour(a, na, sort_buffer);
            nb = sort_by_neighbour(b, nb, sort_buffer);
            std::size_t i = 0, j = 0;
            while (i < na || j < nb) {
                const I cv = (j == nb || (i < na && a[i].cv <= b[j].cv)) ? a[i].cv : b[j].cv;
                W sum = 0;
                for (; i < na && a[i].cv == cv; ++i) sum += a[i].w;
                for (; j < nb && b[j].cv == cv; ++j) sum += b[j].w;
                sink.put(cv, sum);
            }
            sink.done(cu, weight);
        }
        first = last;
    }
}

// The sink of a contraction: writes each coarse list after the last, its
// end offset and its weight (xadj[0] is the caller's).
template <class I, class W>
struct ListWriter {
    I* adj;
    W* w;
    I* xadj;
    W* vwgt;
    u64 pos = 0;
    bool wants(u64) const { return true; }
    void put(I cv, W weight) {
        adj[pos] = cv;
        w[pos] = weight;
        ++pos;
    }
    void done(u64 cu, W weight) {
        xadj[cu + 1] = static_cast<I>(pos);
        vwgt[cu] = weight;
    }
};

// Fills `c` with the coarse graph of matching m over g, in the storage c
// already has where it is large enough (a level buffer reused from pass to
// pass costs no fresh pages), growing it where not. With `trim`, the entry
// arrays keep exactly the coarse entries' storage afterwards (a level that
// is kept); without, their capacity stays for the next use. Coarse vertex
// weights are member sums, coarse entry weights sums of fine ones: the
// caller has made sure they fit W. c must not share storage with g.
template <class I, class W, class G>
void contract_matching_into(const G& g, const Matching<I>& m, const CoarsenTuning& tuning, CompactGraph<I, W>& c,
                            bool trim) {
    const u64 cn = m.coarse_n;
    c.n = cn;
    c.xadj.resize(cn + 1);
    c.vwgt.resize(cn);
    // The fine entry count bounds the coarse one; pages of the tail that
    // are never written are never touched.
    const u64 bound = g.entries();
    c.adjncy.resize(bound);
    c.adjwgt.resize(bound);
    ListWriter<I, W> writer{c.adjncy.data(), c.adjwgt.data(), c.xadj.data(), c.vwgt.data()};
    c.xadj[0] = 0;
    for_each_coarse_list<I, W>(g, whole_range(m), tuning, writer);
    c.adjncy.resize(writer.pos);
    c.adjwgt.resize(writer.pos);
    if (trim) {
        c.adjncy.shrink_to_fit();
        c.adjwgt.shrink_to_fit();
    }
    DRAVIK_HEAVY_CHECK(HeavyKind::contraction, g.entries() + g.n, contraction_mismatch(g, c, [&](u64 v) {
                           return static_cast<u64>(m.cmap[v]);
                       }));
}

// The coarse graph of matching m over g, in storage of its own.
template <class I, class W, class G>
CompactGraph<I, W> contract_matching(const G& g, const Matching<I>& m, const CoarsenTuning& tuning) {
    CompactGraph<I, W> c;
    contract_matching_into(g, m, tuning, c, true);
    return c;
}

}  // namespace dravik
