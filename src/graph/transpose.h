// The entries seen from the vertex they name: for each vertex x, the
// vertices whose entries name x (ascending, each as often as it has such
// entries) and those entries' weights. Stages that must update the
// neighbours of a vertex need it when entries are not stored from both ends
// (on a symmetric graph a vertex's own entries serve).
#pragma once

#include "base/pod_array.h"
#include "graph/view.h"

namespace dravik {

struct Transposed {
    PodArray<u64> start;  // n + 1 offsets
    PodArray<u64> from;
    PodArray<i64> weight;
};

template <class G>
Transposed transpose(const G& g) {
    Transposed r;
    const u64 n = g.n;
    r.start.assign(n + 1, 0);
    for (u64 v = 0; v < n; ++v) {
        for (u64 e = g.begin(v), t = g.end(v); e < t; ++e) ++r.start[static_cast<u64>(g.adjncy[e]) + 1];
    }
    for (u64 x = 0; x < n; ++x) r.start[x + 1] += r.start[x];
    r.from.resize(r.start[n]);
    r.weight.resize(r.start[n]);
    PodArray<u64> fill(n);
    for (u64 x = 0; x < n; ++x) fill[x] = r.start[x];
    for (u64 v = 0; v < n; ++v) {
        for (u64 e = g.begin(v), t = g.end(v); e < t; ++e) {
            const u64 slot = fill[static_cast<u64>(g.adjncy[e])]++;
            r.from[slot] = v;
            r.weight[slot] = static_cast<i64>(g.ew(e));
        }
    }
    return r;
}

}  // namespace dravik
