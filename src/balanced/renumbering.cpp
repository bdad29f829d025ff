#include "balanced/renumbering.h"

#include "base/cancel.h"

namespace dravik::balanced {

namespace {

// Entries between vertices whose numbers differ by more than this count as
// far apart: beyond it, the reads of one vertex's neighbours no longer
// share the cache's working set.
constexpr u64 kNear = 4096;
// Vertices sampled (evenly spread), and the share of far entries among
// their entries above which the graph counts as scattered.
constexpr u64 kSample = 4096;
constexpr u64 kFarPercent = 30;

}  // namespace

bool scattered(const WorkGraph& g) {
    if (g.n <= kNear) return false;
    const u64 step = g.n / kSample + 1;
    u64 far = 0, all = 0;
    for (u64 u = 0; u < g.n; u += step) {
        for (u64 e = g.begin(static_cast<u32>(u)), t = g.end(static_cast<u32>(u)); e < t; ++e) {
            const u64 v = g.adjncy[e];
            far += (v > u ? v - u : u - v) > kNear;
            ++all;
        }
    }
    return far * 100 > all * kFarPercent;
}

void renumber(const WorkGraph& g, WorkGraph& out, PodArray<u32>& number) {
    const u32 n = g.n;
    number.resize(n);
    PodArray<u32> order(n);  // the breadth-first queue: old vertex of each new number
    // Reached or not, one bit a vertex: the test every entry makes reads a
    // bitmap that stays in cache, not the numbers.
    PodArray<u64> seen((u64(n) + 63) / 64, 0);
    const auto reach = [&](u32 v) {
        u64& word = seen[v >> 6];
        const u64 bit = u64(1) << (v & 63);
        if (word & bit) return false;
        word |= bit;
        return true;
    };
    u64 head = 0, tail = 0;
    Ticker tick;
    for (u32 root = 0; root < n; ++root) {
        if (!reach(root)) continue;
        number[root] = static_cast<u32>(tail);
        order[tail++] = root;
        while (head < tail) {
            const u32 u = order[head++];
            tick(g.degree(u) + 1);
            for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
                const u32 v = g.adjncy[e];
                if (!reach(v)) continue;
                number[v] = static_cast<u32>(tail);
                order[tail++] = v;
            }
        }
    }
    out = WorkGraph();
    out.n = n;
    out.xadj.resize(u64(n) + 1);
    out.adjncy.resize(g.entries());
    if (!g.unit_edges()) out.adjwgt.resize(g.entries());
    out.vwgt.resize(n);
    out.xadj[0] = 0;
    u64 at = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 u = order[i];
        out.vwgt[i] = g.vwgt[u];
        const u64 b = g.begin(u), t = g.end(u);
        tick(t - b + 1);
        for (u64 e = b; e < t; ++e) {
            out.adjncy[at] = number[g.adjncy[e]];
            if (!g.unit_edges()) out.adjwgt[at] = g.adjwgt[e];
            ++at;
        }
        out.xadj[u64(i) + 1] = at;
    }
    out.total_weight = g.total_weight;
    out.max_vertex_weight = g.max_vertex_weight;
}

}  // namespace dravik::balanced
