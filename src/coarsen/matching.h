// Heavy-edge matching: one sweep over the vertices in id order. The plain
// form of this step is the matching of the algorithm as written; this is it,
// on a view of any width, with the pairs also listed by coarse vertex for
// the contraction and for the merge log of the grouped levels.
//
// Invariants of a finished Matching over a graph of n vertices:
//   * cmap[u] < coarse_n for every u; coarse ids are numbered in the order of
//     the lowest fine vertex they contain;
//   * members[2c] is the lower member of coarse vertex c (the one that
//     chose), members[2c + 1] its partner or kNone;
//   * pair_w[c] is, for a pair, the weight of the entry it was formed
//     across (the merge weight the grouped levels log; filled only when
//     asked for, since explicit levels do not need it).
#pragma once

#include <limits>

#include "base/cancel.h"
#include "base/pod_array.h"
#include "graph/view.h"

namespace dravik {

template <class I>
struct Matching {
    static constexpr I kNone = std::numeric_limits<I>::max();
    PodArray<I> cmap;
    PodArray<I> members;
    PodArray<i64> pair_w;
    u64 coarse_n = 0;
    u64 pairs() const { return cmap.size() - coarse_n; }
};

// Each unmatched vertex, in id order, takes the unmatched neighbour across
// its heaviest entry: the first such entry in storage order, weight at least
// 0 (the best starts at -1 and must be exceeded). `matched` is scratch, kept
// by the caller so that a level does not pay for fresh pages.
template <class G, class I>
void match(const G& g, Matching<I>& m, PodArray<unsigned char>& matched_flags, bool pair_weights) {
    const u64 n = g.n;
    matched_flags.assign(n, 0);
    unsigned char* matched = matched_flags.data();
    m.cmap.resize(n);
    m.members.resize(2 * n);
    if (pair_weights) m.pair_w.resize(n);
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
        if (pair_weights) m.pair_w[next] = g.adjwgt != nullptr ? best : 1;
        if (partner != ~u64(0)) {
            matched[partner] = 1;
            cmap[partner] = static_cast<I>(next);
            members[2 * next + 1] = static_cast<I>(partner);
        }
        ++next;
    }
    m.coarse_n = next;
    m.members.resize(2 * next);
    if (pair_weights) m.pair_w.resize(next);
}

}  // namespace dravik
