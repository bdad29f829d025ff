// The edge cut: the total weight of the entries whose two ends lie in
// different parts, halved (every symmetric cut edge is met from both ends).
// One implementation for every width, with every read tested (`kChecked`)
// or, on a graph that passed validation, only the reads of `part`.
#pragma once

#include <limits>
#include <span>

#include "base/cancel.h"
#include "base/failure.h"
#include "graph/csr.h"

namespace dravik {

template <bool kChecked, class I, class W, class P>
i64 edge_cut_of(const Csr<I, W>& g, std::span<const P> part) {
    // Summed in 128 bits: only the halved total has to fit in 64 bits, so a
    // cut of 2^62 made of two entries of 2^62 each is measured, not refused.
    __int128 sum = 0;
    Ticker tick;
    const auto offset = [&](u64 i) -> u64 {
        if constexpr (kChecked) {
            if (i >= g.xadj_length) fail_index("xadj", i, g.xadj_length);
        }
        return static_cast<u64>(g.xadj[i]);
    };
    for (u64 u = 0; u < g.n; ++u) {
        // Wrapping on purpose: a decreasing pair of offsets gives a huge
        // count, and the walk over it then fails on a read.
        const u64 deg = offset(u + 1) - offset(u);
        tick(deg + 1);
        if (deg == 0) continue;
        const u64 first = g.xadj[u];
        for (u64 i = 0; i < deg; ++i) {
            const u64 e = first + i;
            if constexpr (kChecked) {
                if (e >= g.adjncy_length) fail_index("adjncy", e, g.adjncy_length);
            }
            const u64 v = static_cast<u64>(g.adjncy[e]);
            if (at<P>(part, u, "part") != at<P>(part, v, "part")) {
                if (g.adjwgt == nullptr) {
                    sum += 1;
                } else {
                    if constexpr (kChecked) {
                        if (e >= g.adjwgt_length) fail_index("adjwgt", e, g.adjwgt_length);
                    }
                    sum += static_cast<i64>(g.adjwgt[e]);
                }
            }
        }
    }
    const __int128 half = sum / 2;
    if (half > std::numeric_limits<i64>::max() || half < std::numeric_limits<i64>::min()) {
        fail_overflow("edge cut");
    }
    return static_cast<i64>(half);
}

}  // namespace dravik
