// One coarsening pass over an explicit CSR graph, templated on the graph's
// view and on the coarse graph's id and weight types: the heavy-edge matching
// sweep, then contraction into a new compact graph.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

#include "cancel.h"
#include "graph/compact.h"

namespace dravik {

template <class I>
struct Matching {
    static constexpr I kNone = std::numeric_limits<I>::max();
    PodArray<I> cmap;     // coarse vertex of every fine vertex
    PodArray<I> members;  // two slots per coarse vertex, ascending; kNone when single
    PodArray<i64> pair_w; // weight of the entry a pair was formed across
    u64 coarse_n = 0;
    u64 pairs() const { return cmap.size() - coarse_n; }
};

// Buffers reused from level to level, so that a level does not pay for fresh
// pages that the kernel has to zero.
struct CoarsenScratch {
    PodArray<unsigned char> matched;
};

// Each unmatched vertex, in id order, takes the unmatched neighbour across
// its heaviest entry: the first such entry in storage order, weight at least
// 0 (the best starts at -1 and must be exceeded).
template <class G, class I>
void match(const G& g, Matching<I>& m, CoarsenScratch& s) {
    const u64 n = g.n;
    s.matched.assign(n, 0);
    unsigned char* matched = s.matched.data();
    m.cmap.resize(n);
    m.members.resize(2 * n);
    m.pair_w.resize(n);
    I* cmap = m.cmap.data();
    I* members = m.members.data();
    u64 next = 0;
    Ticker tick;
    for (u64 u = 0; u < n; ++u) {
        if (matched[u]) continue;
        const u64 s0 = g.begin(u), s1 = g.end(u);
        tick(s1 - s0 + 1);
        i64 best = -1;
        u64 partner = ~u64(0);
        if (g.adjwgt != nullptr) {
            for (u64 e = s0; e < s1; ++e) {
                const u64 v = g.adjncy[e];
                if (v == u || matched[v]) continue;
                const i64 w = g.adjwgt[e];
                if (w > best) {
                    best = w;
                    partner = v;
                }
            }
        } else {
            // Every entry weighs 1: the first eligible one wins.
            for (u64 e = s0; e < s1; ++e) {
                const u64 v = g.adjncy[e];
                if (v != u && !matched[v]) {
                    partner = v;
                    break;
                }
            }
        }
        matched[u] = 1;
        cmap[u] = static_cast<I>(next);
        members[2 * next] = static_cast<I>(u);
        members[2 * next + 1] = Matching<I>::kNone;
        m.pair_w[next] = g.adjwgt != nullptr ? best : 1;
        if (partner != ~u64(0)) {
            matched[partner] = 1;
            cmap[partner] = static_cast<I>(next);
            members[2 * next + 1] = static_cast<I>(partner);
        }
        ++next;
    }
    m.coarse_n = next;
    m.members.resize(2 * next);
    m.pair_w.resize(next);
}

namespace detail {

template <class I, class W>
struct Gathered {
    I cv;
    W w;
};

// What the sorts of coarse lists need besides the list itself, kept by the
// caller and reused from list to list. On the heap: the radix sort's 65537
// digit counters alone take 512 KiB, more than a thread's whole stack in
// many hosts.
template <class I, class W>
struct SortBuffer {
    std::vector<Gathered<I, W>> entries;
    std::vector<std::size_t> counts;
};

// Least significant digit first, 16 bits a round, stable; for long lists.
template <class I, class W>
void radix_sort_by_neighbour(Gathered<I, W>* a, std::size_t count, SortBuffer<I, W>& buffer) {
    if (buffer.entries.size() < count) buffer.entries.resize(count);
    buffer.counts.resize(65537);
    I top = 0;
    for (std::size_t i = 0; i < count; ++i) top = std::max(top, a[i].cv);
    Gathered<I, W>* src = a;
    Gathered<I, W>* dst = buffer.entries.data();
    std::size_t* counts = buffer.counts.data();
    for (unsigned shift = 0; shift < 8 * sizeof(I) && (static_cast<u64>(top) >> shift) != 0; shift += 16) {
        std::fill(counts, counts + 65537, std::size_t(0));
        for (std::size_t i = 0; i < count; ++i) ++counts[((static_cast<u64>(src[i].cv) >> shift) & 0xffff) + 1];
        for (std::size_t d = 1; d < 65537; ++d) counts[d] += counts[d - 1];
        for (std::size_t i = 0; i < count; ++i) dst[counts[(static_cast<u64>(src[i].cv) >> shift) & 0xffff]++] = src[i];
        std::swap(src, dst);
    }
    if (src != a) std::copy(src, src + count, a);
}

// Sorts a list of (coarse neighbour, weight) by neighbour. The lists met
// here are mostly nearly sorted (the coarse ids of a sorted neighbour list
// rise but for the partners'), so insertion sort, giving up for std::sort
// when the list turns out to be far from sorted; long lists by radix.
template <class I, class W>
void sort_by_neighbour(Gathered<I, W>* a, std::size_t count, SortBuffer<I, W>& tmp) {
    if (count > 4096) return radix_sort_by_neighbour(a, count, tmp);
    std::size_t budget = 4 * count + 16;
    for (std::size_t i = 1; i < count; ++i) {
        const Gathered<I, W> x = a[i];
        std::size_t j = i;
        while (j > 0 && a[j - 1].cv > x.cv) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = x;
        const std::size_t moved = i - j;
        if (moved > budget) {
            std::sort(a, a + count, [](const Gathered<I, W>& p, const Gathered<I, W>& q) { return p.cv < q.cv; });
            return;
        }
        budget -= moved;
    }
}

// Merges repeated neighbours of a sorted list; returns the new length.
template <class I, class W>
std::size_t merge_repeats(Gathered<I, W>* a, std::size_t count) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < count;) {
        const I cv = a[i].cv;
        W sum = 0;
        for (; i < count && a[i].cv == cv; ++i) sum += a[i].w;
        a[out++] = {cv, sum};
    }
    return out;
}

template <class I, class W>
std::size_t sort_merge(Gathered<I, W>* a, std::size_t count, SortBuffer<I, W>& tmp) {
    sort_by_neighbour(a, count, tmp);
    return merge_repeats(a, count);
}

}  // namespace detail

// Contraction of a finished matching: coarse vertex weights are member sums,
// coarse entries merge every entry between two coarse vertices, listed in
// ascending neighbour order, without self loops. The coarse weights are sums
// of fine ones, which the caller has made sure fit W.
template <class I, class W, class G>
CompactGraph<I, W> contract(const G& g, const Matching<I>& m) {
    using Entry = detail::Gathered<I, W>;
    const u64 cn = m.coarse_n;
    CompactGraph<I, W> c;
    c.n = cn;
    c.xadj.resize(cn + 1);
    c.vwgt.resize(cn);
    // Upper bound; the tail is handed back at the end.
    const u64 bound = g.entries();
    c.adjncy.resize(bound);
    c.adjwgt.resize(bound);
    I* out_adj = c.adjncy.data();
    W* out_w = c.adjwgt.data();
    const I* cmap = m.cmap.data();
    const I* members = m.members.data();
    constexpr I kNone = Matching<I>::kNone;

    // Coarse vertices are processed in chunks: first a tight loop gathers the
    // coarse ids of all their entries (independent loads that the processor
    // can overlap, which matters when neighbours are far apart in memory),
    // then each coarse vertex's slice is sorted and merged.
    constexpr std::size_t kChunk = 1 << 14;
    PodArray<Entry> buf(kChunk);
    detail::SortBuffer<I, W> tmp;
    PodArray<u64> starts;
    starts.reserve(1024);
    u64 pos = 0;
    c.xadj[0] = 0;
    Ticker tick;
    u64 first = 0;
    while (first < cn) {
        // Gather.
        starts.clear();
        std::size_t filled = 0;
        u64 last = first;
        for (; last < cn; ++last) {
            const I u0 = members[2 * last];
            const I u1 = members[2 * last + 1];
            u64 need = g.degree(u0) + (u1 != kNone ? g.degree(u1) : 0);
            if (filled + need > buf.size()) {
                if (filled != 0) break;
                buf.resize(need);  // one vertex larger than a chunk
            }
            starts.push_back(filled);
            Entry* out = buf.data() + filled;
            for (const I u : {u0, u1}) {
                if (u == kNone) continue;
                const u64 s0 = g.begin(u), s1 = g.end(u);
                if (g.adjwgt != nullptr) {
                    for (u64 e = s0; e < s1; ++e) *out++ = {cmap[g.adjncy[e]], static_cast<W>(g.adjwgt[e])};
                } else {
                    for (u64 e = s0; e < s1; ++e) *out++ = {cmap[g.adjncy[e]], W(1)};
                }
            }
            filled += need;
        }
        starts.push_back(filled);
        tick(filled + (last - first));
        // Merge: each member's part is sorted on its own, then the two are
        // merged, adding up entries towards the same coarse vertex.
        for (u64 cu = first; cu < last; ++cu) {
            const std::size_t s0 = starts[cu - first], s1 = starts[cu - first + 1];
            const I u0 = members[2 * cu];
            const I u1 = members[2 * cu + 1];
            Entry* a = buf.data() + s0;
            const std::size_t na_raw = g.degree(u0);
            if (u1 == kNone) {
                // A vertex left single: its list, relabelled, is often still
                // strictly ascending (no neighbour was absorbed), and then it
                // is the coarse list as it stands.
                bool ascending = true;
                for (std::size_t i = 0; i < na_raw; ++i) {
                    ascending &= a[i].cv != static_cast<I>(cu) && (i == 0 || a[i - 1].cv < a[i].cv);
                }
                if (ascending) {
                    for (std::size_t i = 0; i < na_raw; ++i) {
                        out_adj[pos + i] = a[i].cv;
                        out_w[pos + i] = a[i].w;
                    }
                    pos += na_raw;
                    c.xadj[cu + 1] = static_cast<I>(pos);
                    c.vwgt[cu] = static_cast<W>(g.vw(u0));
                    continue;
                }
            }
            std::size_t na = 0, nb = 0;
            for (std::size_t i = 0; i < na_raw; ++i) {
                if (a[i].cv != static_cast<I>(cu)) a[na++] = a[i];
            }
            Entry* b = buf.data() + s0 + na_raw;
            for (std::size_t i = 0; i < s1 - s0 - na_raw; ++i) {
                if (b[i].cv != static_cast<I>(cu)) b[nb++] = b[i];
            }
            detail::sort_by_neighbour(a, na, tmp);
            detail::sort_by_neighbour(b, nb, tmp);
            std::size_t i = 0, j = 0;
            u64 out = pos;
            while (i < na || j < nb) {
                const I cv = (j == nb || (i < na && a[i].cv <= b[j].cv)) ? a[i].cv : b[j].cv;
                W sum = 0;
                for (; i < na && a[i].cv == cv; ++i) sum += a[i].w;
                for (; j < nb && b[j].cv == cv; ++j) sum += b[j].w;
                out_adj[out] = cv;
                out_w[out] = sum;
                ++out;
            }
            pos = out;
            c.xadj[cu + 1] = static_cast<I>(pos);
            W weight = static_cast<W>(g.vw(u0));
            if (u1 != kNone) weight += static_cast<W>(g.vw(u1));
            c.vwgt[cu] = weight;
        }
        first = last;
    }
    c.adjncy.resize(pos);
    c.adjwgt.resize(pos);
    c.adjncy.shrink_to_fit();
    c.adjwgt.shrink_to_fit();
    return c;
}

}  // namespace dravik
